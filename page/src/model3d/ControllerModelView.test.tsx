// The view's set-up, frame step and release with a stand-in renderer (jsdom has no WebGL);
// everything else is the real scene. Pixels are checked in the browser tests.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { Group, Mesh, Object3D, type Camera, type Scene } from "three";
import type { ButtonState } from "../diagnostics/measurements";
import { ControllerModelView, CONTEXT_LOST_TEXT, type ControllerModelViewProps } from "./ControllerModelView";
import { installFakeCanvas2d, type FakeCanvas } from "../../test-support/fakeCanvas2d";
import { allowHeavyWork } from "../../test-support/timeLimits";

// Every test builds the whole scene: each checks set-up, frames or release of a scene of its
// own, which the tests before it have moved or released.
allowHeavyWork();

const made = vi.hoisted(() => ({ renderers: [] as { scene?: Scene; camera?: Camera; sizes: number[][]; disposed: boolean; domElement: HTMLCanvasElement }[] }));

vi.mock("three", async (importOriginal) => {
  const actual = await importOriginal<typeof import("three")>();
  class StandInRenderer {
    domElement = document.createElement("canvas");
    shadowMap = { enabled: false, type: 0 };
    outputColorSpace = "";
    toneMapping = 0;
    toneMappingExposure = 1;
    sizes: number[][] = [];
    disposed = false;
    scene?: Scene;
    camera?: Camera;
    constructor() {
      made.renderers.push(this);
    }
    setPixelRatio() {}
    setClearColor() {}
    setSize(w: number, h: number) {
      this.sizes.push([w, h]);
    }
    render(scene: Scene, camera: Camera) {
      this.scene = scene;
      this.camera = camera;
    }
    dispose() {
      this.disposed = true;
    }
  }
  return { ...actual, WebGLRenderer: StandInRenderer };
});

let frames: FrameRequestCallback[] = [];
let canvas2d: FakeCanvas;
let clock = 0;

beforeEach(() => {
  made.renderers = [];
  frames = [];
  clock = performance.now();
  canvas2d = installFakeCanvas2d();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => {
    frames[handle - 1] = () => undefined;
  });
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
});

afterEach(() => {
  cleanup();
  canvas2d.restore();
  vi.unstubAllGlobals();
});

function runFrames(count: number) {
  for (let k = 0; k < count; k++) {
    const pending = frames;
    frames = [];
    clock += 1000 / 60;
    pending.forEach((callback) => callback(clock));
  }
}

function buttons(pressed: number[], values: Record<number, number> = {}): ButtonState[] {
  return Array.from({ length: 18 }, (_, k) => ({ pressed: pressed.includes(k), value: values[k] ?? (pressed.includes(k) ? 1 : 0) }));
}

const rest: ControllerModelViewProps = { axes: [0, 0, 0, 0], buttons: [], completed: [], nextButton: 0, side: "front" };

function scene(): Scene {
  return made.renderers[0].scene!;
}

function modelRoot(): Group {
  return scene().children.find((child) => child instanceof Group) as Group;
}

// The moving group of the holder at (x, y).
function movingAt(x: number, y: number): Object3D {
  const holder = modelRoot().children.find(
    (child) => Math.abs(child.position.x - x) < 1e-9 && Math.abs(child.position.y - y) < 1e-9,
  )!;
  return holder.children[0];
}

test("builds once; new props move the model without rebuilding it", () => {
  const { rerender, container } = render(<ControllerModelView {...rest} />);
  expect(made.renderers).toHaveLength(1);
  const canvas = container.querySelector(".controller-webgl-canvas canvas");
  expect(canvas?.getAttribute("aria-label")).toBe("可拖动旋转的 Xbox 手柄三维模型");
  expect(container.querySelector(".controller-webgl-hint")?.textContent).toBe("360°拖动旋转 · 滚轮缩放");
  // A container without size draws at 1 × 1.
  expect(made.renderers[0].sizes[0]).toEqual([1, 1]);

  const first = scene();
  let meshes = 0;
  first.traverse((object) => object instanceof Mesh && meshes++);

  const faceA = movingAt(2.12, -0.2);
  const leftStick = movingAt(-1.78, 0.5);
  const leftTrigger = movingAt(-2.28, 1.64);
  rerender(
    <ControllerModelView {...rest} axes={[1, 0.5, 0, 0]} buttons={buttons([0], { 6: 1 })} completed={[]} />,
  );
  runFrames(120);
  expect(made.renderers).toHaveLength(1);
  expect(scene()).toBe(first);
  let after = 0;
  first.traverse((object) => object instanceof Mesh && after++);
  expect(after).toBe(meshes);

  expect(faceA.position.z).toBeCloseTo(-0.105, 4);
  expect(leftStick.rotation.y).toBeCloseTo(0.2, 4);
  expect(leftStick.rotation.x).toBeCloseTo(0.1, 4);
  expect(leftTrigger.rotation.x).toBeCloseTo(-0.34, 4);

  rerender(<ControllerModelView {...rest} buttons={buttons([])} completed={[0]} nextButton={1} />);
  runFrames(120);
  expect(faceA.position.z).toBeCloseTo(0, 4);
  expect(leftTrigger.rotation.x).toBeCloseTo(0, 4);
});

test("a first frame stamped before set-up does not throw the model off", () => {
  clock = performance.now() - 5000;
  const { rerender } = render(<ControllerModelView {...rest} />);
  const faceA = movingAt(2.12, -0.2);
  rerender(<ControllerModelView {...rest} buttons={buttons([0])} completed={[]} />);
  runFrames(120);
  expect(faceA.position.z).toBeCloseTo(-0.105, 4);
});

test("the switch turns the model to its back and, midway, smoothly back again", () => {
  const { rerender } = render(<ControllerModelView {...rest} />);
  runFrames(5);
  expect(modelRoot().rotation.x).toBe(-0.27);
  expect(modelRoot().rotation.y).toBeCloseTo(-0.2, 6);

  rerender(<ControllerModelView {...rest} side="back" />);
  runFrames(6);
  const midway = modelRoot().rotation.y;
  expect(midway).toBeGreaterThan(0.5);
  expect(midway).toBeLessThan(Math.PI);
  rerender(<ControllerModelView {...rest} side="front" />);
  runFrames(1);
  const step = modelRoot().rotation.y - midway;
  expect(step).toBeLessThan(0);
  expect(step).toBeGreaterThan(-0.35 * (midway + 0.2));
  rerender(<ControllerModelView {...rest} side="back" />);
  runFrames(120);
  expect(modelRoot().rotation.y).toBeCloseTo(Math.PI + 0.2, 4);
});

test("a lost context shows its text, is not handled by default, and the loop goes on", () => {
  const { container } = render(<ControllerModelView {...rest} />);
  const canvas = made.renderers[0].domElement;
  const lost = new Event("webglcontextlost", { cancelable: true });
  act(() => {
    canvas.dispatchEvent(lost);
  });
  expect(lost.defaultPrevented).toBe(true);
  expect(container.querySelector(".controller-webgl-error")?.textContent).toBe(CONTEXT_LOST_TEXT);
  expect(container.querySelector(".controller-webgl-hint")).toBeNull();
  runFrames(3);
  expect(frames).toHaveLength(1);
});

test("going away releases every geometry, material and texture, the renderer and the canvas", () => {
  const { unmount } = render(<ControllerModelView {...rest} />);
  runFrames(2);
  const pending = new Set<string>();
  let id = 0;
  type Disposable = { addEventListener(type: "dispose", listener: () => void): void };
  const watch = (resource: Disposable) => {
    const name = `${++id}`;
    pending.add(name);
    resource.addEventListener("dispose", () => pending.delete(name));
  };
  const seen = new Set<unknown>();
  scene().traverse((object) => {
    const drawable = object as Mesh;
    if (!drawable.material) return;
    for (const resource of [
      object instanceof Mesh ? drawable.geometry : null,
      drawable.material,
      (drawable.material as { map?: never }).map,
      (drawable.material as { bumpMap?: never }).bumpMap,
    ]) {
      if (resource && !seen.has(resource)) {
        seen.add(resource);
        watch(resource as unknown as Disposable);
      }
    }
  });
  expect(seen.size).toBeGreaterThan(150);
  const canvas = made.renderers[0].domElement;
  unmount();
  expect(pending.size).toBe(0);
  expect(made.renderers[0].disposed).toBe(true);
  expect(canvas.isConnected).toBe(false);
  runFrames(1);
  expect(frames).toHaveLength(0);
});
