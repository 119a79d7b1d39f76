import { useEffect, useRef, useState, type RefObject } from "react";
import {
  ACESFilmicToneMapping,
  DirectionalLight,
  Group,
  HemisphereLight,
  Mesh,
  PCFShadowMap,
  PerspectiveCamera,
  SRGBColorSpace,
  Scene,
  Sprite,
  SpriteMaterial,
  Timer,
  WebGLRenderer,
  type Material,
} from "three";
import { OrbitControls } from "three/addons/controls/OrbitControls.js";
import type { ButtonState } from "../diagnostics/measurements";
import { buildControllerModel } from "./model";
import type { PressableMap, TriggerMap } from "./parts";
import type { IndicatorRing } from "./pieces";
import { createShadowTexture } from "./textures";
import {
  MAX_FRAME_SECONDS,
  RING_VISIBLE_ABOVE,
  easeToward,
  glowTarget,
  ringTarget,
  targetYaw,
  type PartState,
  type Side,
} from "./motion";

export interface ControllerModelViewProps {
  axes: readonly number[];
  buttons: readonly ButtonState[];
  completed: readonly number[];
  nextButton: number | null;
  side: Side;
}

type Inputs = Omit<ControllerModelViewProps, "side">;

export const CONTEXT_LOST_TEXT = "3D 渲染上下文已中断，请重新打开验机页。";
const CANVAS_LABEL = "可拖动旋转的 Xbox 手柄三维模型";
const ROOT_TILT = -0.27;

export function ControllerModelView({ axes, buttons, completed, nextButton, side }: ControllerModelViewProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const inputsRef = useRef<Inputs>({ axes, buttons, completed, nextButton });
  const sideRef = useRef<Side>(side);
  const [error, setError] = useState("");

  // The frame loop reads props through these, so new props never rebuild the scene.
  useEffect(() => {
    inputsRef.current = { axes, buttons, completed, nextButton };
  }, [axes, buttons, completed, nextButton]);
  useEffect(() => {
    sideRef.current = side;
  }, [side]);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return undefined;
    return mountScene(container, inputsRef, sideRef, setError);
  }, []);

  return (
    <div className="controller-webgl-shell">
      <div className="controller-webgl-canvas" ref={containerRef} />
      {error ? (
        <div className="controller-webgl-error">{error}</div>
      ) : (
        <div className="controller-webgl-hint">
          <span>360°</span>拖动旋转 · 滚轮缩放
        </div>
      )}
    </div>
  );
}

function failureText(error: unknown): string {
  return `3D 渲染不可用：${String(error)}`;
}

function disposeMaterial(material: Material): void {
  const textured = material as Material & { map?: { dispose(): void } | null; bumpMap?: { dispose(): void } | null };
  textured.map?.dispose();
  textured.bumpMap?.dispose();
  material.dispose();
}

function disposeMeshes(scene: Scene): void {
  scene.traverse((object) => {
    if (!(object instanceof Mesh)) return;
    object.geometry.dispose();
    const materials: Material[] = Array.isArray(object.material) ? object.material : [object.material];
    materials.forEach(disposeMaterial);
  });
}

function easeRing(ring: IndicatorRing, target: number, rate: number, dt: number): void {
  const material = ring.material;
  material.opacity = easeToward(material.opacity, target, rate, dt);
  ring.visible = material.opacity > RING_VISIBLE_ABOVE;
}

// Builds the scene into the container and starts the frame loop; returns the release step,
// or nothing when the renderer could not be made (there is nothing to release then).
function mountScene(
  container: HTMLDivElement,
  inputsRef: RefObject<Inputs>,
  sideRef: RefObject<Side>,
  report: (text: string) => void,
): (() => void) | undefined {
  let renderer: WebGLRenderer;
  try {
    renderer = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: "high-performance" });
  } catch (error) {
    report(failureText(error));
    return undefined;
  }
  renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = SRGBColorSpace;
  renderer.toneMapping = ACESFilmicToneMapping;
  renderer.toneMappingExposure = 0.92;
  renderer.shadowMap.enabled = true;
  renderer.shadowMap.type = PCFShadowMap;
  const canvas = renderer.domElement;
  canvas.setAttribute("aria-label", CANVAS_LABEL);
  container.appendChild(canvas);

  const scene = new Scene();
  const camera = new PerspectiveCamera(30, 1, 0.1, 100);
  camera.position.set(0, 0.18, 10.6);

  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  controls.dampingFactor = 0.075;
  controls.enablePan = false;
  controls.minDistance = 8;
  controls.maxDistance = 14;
  controls.minPolarAngle = 0.16 * Math.PI;
  controls.maxPolarAngle = 0.84 * Math.PI;
  controls.target.set(0, -0.28, 0);

  const root = new Group();
  root.rotation.x = ROOT_TILT;
  scene.add(root);
  const pressables: PressableMap = new Map();
  const triggers: TriggerMap = new Map();
  let shadow: Sprite;
  try {
    buildControllerModel(root, pressables, triggers);
    shadow = new Sprite(
      new SpriteMaterial({ map: createShadowTexture(), transparent: true, opacity: 0.8, depthWrite: false }),
    );
  } catch (error) {
    // A canvas without a 2D context: show it in the one error layer and leave nothing behind.
    controls.dispose();
    disposeMeshes(scene);
    renderer.dispose();
    canvas.remove();
    report(failureText(error));
    return undefined;
  }
  shadow.position.set(0, -2.7, -0.92);
  shadow.scale.set(6, 1.12, 1);
  scene.add(shadow);

  scene.add(new HemisphereLight(0xffffff, 0x59675e, 1.24));
  const key = new DirectionalLight(0xffffff, 2.75);
  key.position.set(-3.8, 4.8, 10);
  key.castShadow = true;
  key.shadow.mapSize.set(2048, 2048);
  key.shadow.bias = -0.0002;
  key.shadow.normalBias = 0.025;
  Object.assign(key.shadow.camera, { left: -5, right: 5, top: 5, bottom: -5, near: 0.1, far: 30 });
  key.shadow.camera.updateProjectionMatrix();
  const fill = new DirectionalLight(0xcde6d1, 1.02);
  fill.position.set(5.2, -0.8, 5.4);
  const rim = new DirectionalLight(0x8bb5ff, 0.82);
  rim.position.set(0, 3, -7);
  scene.add(key, fill, rim);

  // A hidden tab gives the container no size: draw at 1 × 1 rather than divide by zero.
  const resize = () => {
    const w = Math.max(1, container.clientWidth);
    const h = Math.max(1, container.clientHeight);
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
  };
  const observer = new ResizeObserver(resize);
  observer.observe(container);
  resize();

  const timer = new Timer();
  timer.connect(document);

  // Converted once, so the frame step walks plain arrays.
  const pressableList = [...pressables];
  const triggerList = [...triggers];
  const stickLeft = pressables.get(10)?.object;
  const stickRight = pressables.get(11)?.object;
  const state: PartState = { pressed: false, done: false, next: false };
  let yaw = -0.2;
  let handle = 0;

  const frame = (timestamp?: number) => {
    timer.update(timestamp);
    // A frame's timestamp may lie before the moment the timer was made (the frame began
    // before set-up ran); a negative step would push every eased value away from its target.
    const dt = Math.min(Math.max(timer.getDelta(), 0), MAX_FRAME_SECONDS);
    const t = timer.getElapsed();
    const { axes, buttons, completed, nextButton } = inputsRef.current;

    yaw = easeToward(yaw, targetYaw(sideRef.current), 8.5, dt);
    root.rotation.y = yaw;

    for (const [index, part] of pressableList) {
      state.pressed = buttons[index]?.pressed ?? false;
      state.done = completed.includes(index);
      state.next = nextButton === index;
      const rest = part.baseZ - (state.pressed ? part.travel : 0);
      part.object.position.z = easeToward(part.object.position.z, rest, 22, dt);
      part.material.emissiveIntensity = easeToward(part.material.emissiveIntensity, glowTarget(state, t), 16, dt);
      if (part.indicator) easeRing(part.indicator, ringTarget(state, t), 18, dt);
    }

    if (stickLeft) {
      stickLeft.rotation.x = easeToward(stickLeft.rotation.x, (axes[1] ?? 0) * 0.2, 14, dt);
      stickLeft.rotation.y = easeToward(stickLeft.rotation.y, (axes[0] ?? 0) * 0.2, 14, dt);
    }
    if (stickRight) {
      stickRight.rotation.x = easeToward(stickRight.rotation.x, (axes[3] ?? 0) * 0.2, 14, dt);
      stickRight.rotation.y = easeToward(stickRight.rotation.y, (axes[2] ?? 0) * 0.2, 14, dt);
    }

    for (const [index, part] of triggerList) {
      const value = buttons[index]?.value ?? 0;
      part.object.rotation.x = easeToward(part.object.rotation.x, part.baseRotationX - value * 0.34, 16, dt);
      part.material.emissiveIntensity = easeToward(part.material.emissiveIntensity, value * 0.25, 16, dt);
      easeRing(part.indicator, value * 0.95, 16, dt);
    }

    controls.update();
    renderer.render(scene, camera);
    handle = requestAnimationFrame(frame);
  };
  frame();

  // The loop goes on after a loss; the message stays until the view is mounted anew.
  const onContextLost = (event: Event) => {
    event.preventDefault();
    report(CONTEXT_LOST_TEXT);
  };
  canvas.addEventListener("webglcontextlost", onContextLost);

  return () => {
    cancelAnimationFrame(handle);
    observer.disconnect();
    controls.dispose();
    timer.dispose();
    canvas.removeEventListener("webglcontextlost", onContextLost);
    disposeMeshes(scene);
    shadow.material.map?.dispose();
    shadow.material.dispose();
    renderer.dispose();
    canvas.remove();
  };
}
