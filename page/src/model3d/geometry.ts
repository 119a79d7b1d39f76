// The controller model, built entirely in code: no model, image or font file is loaded.
// Frame: x to the right seen from the front, y up toward the bumpers, z out of the button
// face; the body is centred on z = 0. Every input is its own part, registered under its
// standard-mapping button index so the view can press, tilt and light it.
import {
  BufferGeometry,
  CanvasTexture,
  CircleGeometry,
  CylinderGeometry,
  ExtrudeGeometry,
  Float32BufferAttribute,
  FrontSide,
  Group,
  Mesh,
  MeshBasicMaterial,
  MeshPhysicalMaterial,
  MeshStandardMaterial,
  PlaneGeometry,
  RepeatWrapping,
  SRGBColorSpace,
  Shape,
  ShapeGeometry,
  TorusGeometry,
  type Material,
  type Object3D,
  type Texture,
} from "three";
import { RoundedBoxGeometry } from "three/addons/geometries/RoundedBoxGeometry.js";

export const BODY_COLOR = 0xe9edea;
export const FACE_BUTTON_COLOR = 0x141916;
export const BEVEL_SIZE = 0.16;

const HIGHLIGHT_EMISSIVE = 0x0b5c13;
const RING_COLOR = 0x18a826;
const CANVAS_SIZE = 192;
const GRIP_CANVAS_SIZE = 128;
const SHELL_DEPTH = 1.02;

export type IndicatorRing = Mesh<TorusGeometry, MeshBasicMaterial>;

export interface PressablePart {
  object: Object3D;
  material: MeshStandardMaterial;
  baseZ: number;
  travel: number;
  indicator?: IndicatorRing;
}

export interface TriggerPart {
  object: Object3D;
  material: MeshStandardMaterial;
  baseRotationX: number;
  indicator: IndicatorRing;
}

export type PressableMap = Map<number, PressablePart>;
export type TriggerMap = Map<number, TriggerPart>;

export interface Point2 {
  x: number;
  y: number;
}

// ---------------------------------------------------------------------------------------------
// Body outline: counter-clockwise seen from the front, mirror-symmetric about x = 0.

export const OUTLINE_START: readonly [number, number] = [-0.78, 1.47];

// Each row: first control point, second control point, end point (x, y pairs).
export const OUTLINE_SEGMENTS: readonly (readonly [number, number, number, number, number, number])[] = [
  [-1.18, 1.48, -1.48, 1.64, -2.04, 1.64],
  [-2.72, 1.65, -3.23, 1.38, -3.48, 0.88],
  [-3.76, 0.34, -3.69, -0.38, -3.46, -1.02],
  [-3.24, -1.62, -2.89, -2.25, -2.49, -2.63],
  [-2.22, -2.88, -1.92, -2.73, -1.73, -2.31],
  [-1.52, -1.86, -1.39, -1.48, -1.08, -1.26],
  [-0.77, -1.04, -0.42, -1.04, 0, -1.13],
  [0.42, -1.04, 0.77, -1.04, 1.08, -1.26],
  [1.39, -1.48, 1.52, -1.86, 1.73, -2.31],
  [1.92, -2.73, 2.22, -2.88, 2.49, -2.63],
  [2.89, -2.25, 3.24, -1.62, 3.46, -1.02],
  [3.69, -0.38, 3.76, 0.34, 3.48, 0.88],
  [3.23, 1.38, 2.72, 1.65, 2.04, 1.64],
  [1.48, 1.64, 1.18, 1.48, 0.78, 1.47],
  [0.42, 1.46, 0.25, 1.34, 0, 1.34],
  [-0.25, 1.34, -0.42, 1.46, -0.78, 1.47],
];

export function createBodyOutline(): Shape {
  const shape = new Shape();
  shape.moveTo(OUTLINE_START[0], OUTLINE_START[1]);
  for (const [c1x, c1y, c2x, c2y, x, y] of OUTLINE_SEGMENTS) {
    shape.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
  }
  return shape;
}

export function createShellGeometry(depth: number): ExtrudeGeometry {
  const geometry = new ExtrudeGeometry(createBodyOutline(), {
    depth,
    bevelEnabled: true,
    bevelSize: BEVEL_SIZE,
    bevelThickness: BEVEL_SIZE,
    bevelSegments: 10,
    curveSegments: 48,
    steps: 1,
  });
  geometry.translate(0, 0, -depth / 2);
  return geometry;
}

// ---------------------------------------------------------------------------------------------
// Domes: height fields over the outline that round the flat caps of the shell.

export const DOME_ROWS = 47;
export const DOME_COLUMNS = 73;
export const OUTLINE_SAMPLES = 181;
const DOME_Y0 = -2.82;
const DOME_Y_SPAN = 4.52;
const DOME_X0 = -3.65;
const DOME_X_SPAN = 7.3;

function clamp01(v: number): number {
  return Math.min(1, Math.max(0, v));
}

function smoothstep(v: number, edge0: number, edge1: number): number {
  const t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

export function domeHeight(x: number, y: number): number {
  const dome = clamp01(1 - (Math.abs(x) / 3.64) ** 3.1 - (Math.abs(y + 0.12) / 2.92) ** 3.1);
  const grip = (cx: number) => Math.exp(-((x - cx) ** 2 / 0.72 + (y + 1.25) ** 2 / 1.7));
  return 0.08 + 0.19 * dome + 0.16 * (grip(-2.42) + grip(2.42));
}

export function pointInPolygon(x: number, y: number, points: readonly Point2[]): boolean {
  let inside = false;
  for (let k = 0, before = points.length - 1; k < points.length; before = k++) {
    const p = points[k];
    const q = points[before];
    if (p.y > y !== q.y > y && x < ((q.x - p.x) * (y - p.y)) / (q.y - p.y) + p.x) {
      inside = !inside;
    }
  }
  return inside;
}

export function distanceToSegment(x: number, y: number, a: Point2, b: Point2): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSq = dx * dx + dy * dy;
  if (lengthSq === 0) return Math.hypot(x - a.x, y - a.y);
  const t = clamp01(((x - a.x) * dx + (y - a.y) * dy) / lengthSq);
  return Math.hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

export function distanceToOutline(x: number, y: number, points: readonly Point2[]): number {
  let least = Infinity;
  for (let k = 0; k < points.length; k++) {
    const next = points[(k + 1) % points.length];
    least = Math.min(least, distanceToSegment(x, y, points[k], next));
  }
  return least;
}

export function createDomeGeometry(depth: number, side: 1 | -1): BufferGeometry {
  const polygon = createBodyOutline().getSpacedPoints(OUTLINE_SAMPLES - 1);
  const base = depth / 2 + BEVEL_SIZE + 0.006;
  const vertexOf = new Int32Array(DOME_ROWS * DOME_COLUMNS).fill(-1);
  const positions: number[] = [];
  let count = 0;
  for (let j = 0; j < DOME_ROWS; j++) {
    const y = DOME_Y0 + (DOME_Y_SPAN * j) / (DOME_ROWS - 1);
    for (let i = 0; i < DOME_COLUMNS; i++) {
      const x = DOME_X0 + (DOME_X_SPAN * i) / (DOME_COLUMNS - 1);
      if (!pointInPolygon(x, y, polygon)) continue;
      const fade = smoothstep(distanceToOutline(x, y, polygon), 0.02, 0.42);
      positions.push(x, y, side * (base + domeHeight(x, y) * 0.58 * fade));
      vertexOf[j * DOME_COLUMNS + i] = count++;
    }
  }
  const indices: number[] = [];
  for (let j = 0; j < DOME_ROWS - 1; j++) {
    for (let i = 0; i < DOME_COLUMNS - 1; i++) {
      const a = vertexOf[j * DOME_COLUMNS + i];
      const b = vertexOf[j * DOME_COLUMNS + i + 1];
      const c = vertexOf[(j + 1) * DOME_COLUMNS + i];
      const e = vertexOf[(j + 1) * DOME_COLUMNS + i + 1];
      if (a < 0 || b < 0 || c < 0 || e < 0) continue;
      if (side === 1) indices.push(a, b, c, b, e, c);
      else indices.push(a, c, b, b, c, e);
    }
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new Float32BufferAttribute(positions, 3));
  geometry.setIndex(indices);
  geometry.computeVertexNormals();
  return geometry;
}

// ---------------------------------------------------------------------------------------------
// Materials and small shapes.

export interface MaterialOverrides {
  roughness?: number;
  metalness?: number;
  bumpMap?: Texture;
  bumpScale?: number;
}

export function standardMaterial(colour: number, overrides: MaterialOverrides = {}): MeshStandardMaterial {
  return new MeshStandardMaterial({ color: colour, roughness: 0.34, metalness: 0.04, ...overrides });
}

// The one material per moving piece that the view lights up.
function highlightMaterial(colour: number, roughness: number, metalness: number): MeshStandardMaterial {
  const material = standardMaterial(colour, { roughness, metalness });
  material.emissive.setHex(HIGHLIGHT_EMISSIVE);
  material.emissiveIntensity = 0;
  return material;
}

function unlitMaterial(parameters: ConstructorParameters<typeof MeshBasicMaterial>[0]): MeshBasicMaterial {
  return new MeshBasicMaterial({ toneMapped: false, ...parameters });
}

export function roundedBox(w: number, h: number, d: number, radius: number, material: Material): Mesh {
  const mesh = new Mesh(new RoundedBoxGeometry(w, h, d, 6, radius), material);
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  return mesh;
}

// Axis along z with the first radius at the front end.
function cylinder(front: number, back: number, height: number, segments: number, material: Material): Mesh {
  const mesh = new Mesh(new CylinderGeometry(front, back, height, segments), material);
  mesh.rotation.x = Math.PI / 2;
  mesh.castShadow = true;
  return mesh;
}

function place<T extends Object3D>(object: T, x: number, y: number, z: number): T {
  object.position.set(x, y, z);
  return object;
}

export function createIndicatorRing(radius: number, z: number): IndicatorRing {
  const ring = new Mesh(
    new TorusGeometry(radius, 0.035, 12, 64),
    unlitMaterial({ color: RING_COLOR, transparent: true, opacity: 0, depthWrite: false }),
  );
  ring.position.z = z;
  ring.visible = false;
  return ring;
}

// ---------------------------------------------------------------------------------------------
// Canvas textures. Coordinates are fractions of the canvas size from the top-left corner.

type Draw = (context: CanvasRenderingContext2D, size: number) => void;

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Canvas 2D unavailable");
  return context;
}

export function createCanvasTexture(draw: Draw): CanvasTexture {
  const canvas = document.createElement("canvas");
  canvas.width = CANVAS_SIZE;
  canvas.height = CANVAS_SIZE;
  const context = context2d(canvas);
  context.clearRect(0, 0, CANVAS_SIZE, CANVAS_SIZE);
  draw(context, CANVAS_SIZE);
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  texture.anisotropy = 4;
  return texture;
}

export function labelFontSize(text: string): number {
  const length = [...text].length;
  const factor = length <= 2 ? 0.66 : length <= 4 ? 0.34 : 0.28;
  return Math.round(CANVAS_SIZE * factor);
}

export function createLabelTexture(text: string, colour: string): CanvasTexture {
  return createCanvasTexture((context, size) => {
    context.font = `800 ${labelFontSize(text)}px Arial, sans-serif`;
    context.fillStyle = colour;
    context.textAlign = "center";
    context.textBaseline = "middle";
    context.fillText(text, size * 0.5, size * 0.54);
  });
}

export function createIconTexture(kind: string, colour = "#eef2ee"): CanvasTexture {
  return createCanvasTexture((context, size) => {
    const at = (v: number) => v * size;
    context.strokeStyle = colour;
    context.fillStyle = colour;
    context.lineWidth = at(0.075);
    context.lineCap = "round";
    context.lineJoin = "round";
    if (kind === "view") {
      context.strokeRect(at(0.22), at(0.36), at(0.39), at(0.34));
      context.strokeRect(at(0.39), at(0.22), at(0.39), at(0.34));
    } else if (kind === "menu") {
      for (const y of [0.3, 0.5, 0.7]) {
        context.beginPath();
        context.moveTo(at(0.24), at(y));
        context.lineTo(at(0.76), at(y));
        context.stroke();
      }
    } else if (kind === "share") {
      context.beginPath();
      context.moveTo(at(0.5), at(0.2));
      context.lineTo(at(0.5), at(0.62));
      context.moveTo(at(0.33), at(0.38));
      context.lineTo(at(0.5), at(0.2));
      context.lineTo(at(0.67), at(0.38));
      context.stroke();
      context.strokeRect(at(0.25), at(0.57), at(0.5), at(0.22));
    } else {
      context.lineWidth = at(0.065);
      context.beginPath();
      context.moveTo(at(0.25), at(0.24));
      context.bezierCurveTo(at(0.38), at(0.26), at(0.45), at(0.38), at(0.5), at(0.48));
      context.bezierCurveTo(at(0.55), at(0.38), at(0.62), at(0.26), at(0.75), at(0.24));
      context.moveTo(at(0.24), at(0.74));
      context.bezierCurveTo(at(0.36), at(0.58), at(0.42), at(0.52), at(0.5), at(0.48));
      context.bezierCurveTo(at(0.58), at(0.52), at(0.64), at(0.58), at(0.76), at(0.74));
      context.stroke();
    }
  });
}

export function createGripBumpTexture(): CanvasTexture {
  const canvas = document.createElement("canvas");
  canvas.width = GRIP_CANVAS_SIZE;
  canvas.height = GRIP_CANVAS_SIZE;
  const context = context2d(canvas);
  context.fillStyle = "#777";
  context.fillRect(0, 0, GRIP_CANVAS_SIZE, GRIP_CANVAS_SIZE);
  context.fillStyle = "#b4b4b4";
  for (let r = 0; r < 8; r++) {
    const shift = r % 2 === 0 ? 0 : 8;
    for (let c = 0; c < 8; c++) {
      context.beginPath();
      context.arc(16 * c + 8 + shift, 16 * r + 8, 3.2, 0, Math.PI * 2);
      context.fill();
    }
  }
  const texture = new CanvasTexture(canvas);
  texture.wrapS = RepeatWrapping;
  texture.wrapT = RepeatWrapping;
  texture.repeat.set(2.6, 4.8);
  return texture;
}

export function createShadowTexture(): CanvasTexture {
  return createCanvasTexture((context, size) => {
    const half = size / 2;
    const gradient = context.createRadialGradient(half, half, 0, half, half, half);
    gradient.addColorStop(0, "rgba(24,35,27,.32)");
    gradient.addColorStop(0.5, "rgba(24,35,27,.14)");
    gradient.addColorStop(1, "rgba(24,35,27,0)");
    context.fillStyle = gradient;
    context.fillRect(0, 0, size, size);
  });
}

export function createDecal(texture: Texture, radius: number, z: number): Mesh {
  const decal = new Mesh(
    new CircleGeometry(radius, 48),
    unlitMaterial({ map: texture, transparent: true, depthWrite: false }),
  );
  decal.position.z = z;
  return decal;
}

export function createLabelPlane(
  text: string,
  w: number,
  h: number,
  z: number,
  flipped = false,
  colour = "#f4f7f4",
): Mesh {
  const plane = new Mesh(
    new PlaneGeometry(w, h),
    unlitMaterial({
      map: createLabelTexture(text, colour),
      transparent: true,
      depthWrite: false,
      side: FrontSide,
    }),
  );
  plane.position.z = z;
  if (flipped) plane.rotation.y = Math.PI;
  return plane;
}

// ---------------------------------------------------------------------------------------------
// Part builders. A holder sits at the input's position with its fixed pieces, one moving group
// at its origin and (but for the triggers) the indicator ring.

function holder(root: Group, x: number, y: number, z: number): { holder: Group; moving: Group } {
  const group = place(new Group(), x, y, z);
  const moving = new Group();
  group.add(moving);
  root.add(group);
  return { holder: group, moving };
}

export function addBody(root: Group): void {
  const material = new MeshPhysicalMaterial({
    color: BODY_COLOR,
    roughness: 0.43,
    metalness: 0.012,
    clearcoat: 0.16,
    clearcoatRoughness: 0.64,
  });
  const shell = new Mesh(createShellGeometry(SHELL_DEPTH), material);
  shell.castShadow = true;
  root.add(shell);
  root.add(new Mesh(createDomeGeometry(SHELL_DEPTH, 1), material));
  root.add(new Mesh(createDomeGeometry(SHELL_DEPTH, -1), material));

  const housing = place(roundedBox(0.72, 0.18, 0.24, 0.06, standardMaterial(0xaab2ac, { roughness: 0.58 })), 0, 1.57, -0.02);
  housing.rotation.x = Math.PI / 2;
  const opening = place(roundedBox(0.54, 0.1, 0.25, 0.04, standardMaterial(0x101411, { roughness: 0.68 })), 0, 1.615, -0.02);
  opening.rotation.x = Math.PI / 2;
  root.add(housing, opening);
}

export function addBackDetails(root: Group): void {
  root.add(
    place(roundedBox(2.16, 1.38, 0.12, 0.15, standardMaterial(0xd7dcd8, { roughness: 0.56, metalness: 0.01 })), 0, 0.1, -0.99),
    place(roundedBox(0.54, 0.2, 0.09, 0.07, standardMaterial(0xbcc3bd, { roughness: 0.62 })), 0, 0.67, -1.065),
    place(roundedBox(0.26, 0.025, 0.012, 0.008, standardMaterial(0x7e8780, { roughness: 0.64 })), 0, 0.67, -1.116),
  );

  const halfRing = place(new Mesh(new TorusGeometry(0.14, 0.018, 8, 32, Math.PI), unlitMaterial({ color: 0xa4ada6 })), 0, -0.39, -0.9);
  halfRing.rotation.set(0, Math.PI, Math.PI);
  root.add(halfRing);

  const gripMaterial = standardMaterial(0xb9c1bb, { roughness: 0.82, bumpMap: createGripBumpTexture(), bumpScale: 0.038 });
  for (const s of [-1, 1]) {
    const pad = place(roundedBox(0.82, 1.78, 0.1, 0.28, gripMaterial), 2.42 * s, -1.18, -1.11);
    pad.rotation.z = -0.27 * s;
    root.add(pad);
  }

  root.add(place(roundedBox(0.56, 0.16, 0.14, 0.05, standardMaterial(0x151a17, { roughness: 0.6 })), 0, -0.82, -1));
  root.add(place(createLabelPlane("XBOX", 0.72, 0.2, -1.085, true, "#737d75"), 0, -0.34, -1.085));
}

export function addBumper(root: Group, pressables: PressableMap, index: number, x: number, tilt: number): void {
  const { holder: group, moving } = holder(root, x, 1.66, 0.72);
  const label = index === 4 ? "LB" : "RB";

  const base = place(roundedBox(1.42, 0.32, 0.3, 0.11, standardMaterial(0x737c75, { roughness: 0.54 })), 0, 0, -0.12);
  base.rotation.z = tilt;
  group.add(base);

  const material = highlightMaterial(0x202522, 0.37, 0.05);
  const bumper = roundedBox(1.34, 0.38, 0.48, 0.13, material);
  bumper.rotation.z = tilt;
  const front = place(createLabelPlane(label, 0.52, 0.27, 0.246, false, "#e8ede9"), 0, 0, 0.246);
  front.rotation.z = tilt;
  const back = place(createLabelPlane(label, 0.52, 0.27, -0.246, true, "#e8ede9"), 0, 0, -0.246);
  back.rotation.z = tilt;
  moving.add(bumper, front, back);

  const indicator = createIndicatorRing(0.72, 0.235);
  indicator.scale.y = 0.28;
  group.add(indicator);

  pressables.set(index, { object: moving, material, baseZ: 0, travel: 0.13, indicator });
}

export function addTrigger(root: Group, triggers: TriggerMap, index: number, x: number, tilt: number): void {
  const { holder: group, moving } = holder(root, x, 1.64, 0.02);
  const label = index === 6 ? "LT" : "RT";

  group.add(place(roundedBox(1.02, 0.24, 0.3, 0.1, standardMaterial(0x747d76, { roughness: 0.58 })), 0, 0, -0.08));

  const material = highlightMaterial(0x171b19, 0.56, 0.03);
  const blade = place(roundedBox(0.96, 0.34, 0.78, 0.13, material), 0, 0.08, -0.39);
  blade.rotation.z = tilt;

  const top = place(
    new Mesh(
      new PlaneGeometry(0.4, 0.25),
      unlitMaterial({ map: createLabelTexture(label, "#e8ede9"), transparent: true, depthWrite: false }),
    ),
    0,
    0.256,
    -0.39,
  );
  top.rotation.set(-Math.PI / 2, 0, tilt);

  const back = place(createLabelPlane(label, 0.4, 0.25, -0.788, true), 0, 0.08, -0.788);
  back.rotation.z = tilt;

  const indicator = place(createIndicatorRing(0.49, -0.39), 0, 0, -0.39);
  indicator.scale.y = 0.72;
  indicator.rotation.set(-Math.PI / 2, Math.PI, 0);

  // The ring rides with the blade, so it turns with the trigger.
  moving.add(blade, top, back, indicator);

  triggers.set(index, { object: moving, material, baseRotationX: 0, indicator });
}

export function addThumbstick(root: Group, pressables: PressableMap, index: number, x: number, y: number): void {
  const { holder: group, moving } = holder(root, x, y, 0.84);

  const dark = standardMaterial(0x101311, { roughness: 0.42, metalness: 0.08 });
  group.add(cylinder(0.5, 0.54, 0.12, 64, dark), place(cylinder(0.41, 0.45, 0.15, 64, dark), 0, 0, 0.08));

  const material = highlightMaterial(0x1b1f1d, 0.5, 0.04);
  moving.add(
    place(cylinder(0.2, 0.24, 0.27, 48, material), 0, 0, 0.23),
    place(cylinder(0.37, 0.34, 0.17, 64, material), 0, 0, 0.39),
    place(new Mesh(new TorusGeometry(0.31, 0.045, 12, 72), standardMaterial(0x555b57, { roughness: 0.72, metalness: 0.02 })), 0, 0, 0.48),
    place(new Mesh(new CircleGeometry(0.245, 64), standardMaterial(0x292e2b, { roughness: 0.78 })), 0, 0, 0.493),
    place(new Mesh(new TorusGeometry(0.2, 0.012, 8, 64), standardMaterial(0x101411, { roughness: 0.82 })), 0, 0, 0.5),
  );

  const ridgeMaterial = standardMaterial(0x626a64, { roughness: 0.76, metalness: 0.01 });
  for (let k = 0; k < 20; k++) {
    const theta = (2 * Math.PI * k) / 20;
    const ridge = place(roundedBox(0.025, 0.075, 0.022, 0.009, ridgeMaterial), 0.31 * Math.cos(theta), 0.31 * Math.sin(theta), 0.505);
    ridge.rotation.z = theta + Math.PI / 2;
    moving.add(ridge);
  }

  const indicator = createIndicatorRing(0.5, 0.53);
  group.add(indicator);

  pressables.set(index, { object: moving, material, baseZ: 0, travel: 0.1, indicator });
}

const DPAD_CENTRE: readonly [number, number] = [-1.38, -0.65];
const DPAD_BASE_Z = 0.98;

// Index and turn about z of each arm; every arm is built pointing up.
export const DPAD_ARMS: readonly (readonly [number, number])[] = [
  [12, 0],
  [13, Math.PI],
  [14, Math.PI / 2],
  [15, -Math.PI / 2],
];

function octagon(front: number, back: number, height: number, material: Material, z: number): Mesh {
  const mesh = place(cylinder(front, back, height, 8, material), DPAD_CENTRE[0], DPAD_CENTRE[1], z);
  mesh.rotation.y = Math.PI / 8;
  return mesh;
}

export function addDpad(root: Group, pressables: PressableMap): void {
  const [cx, cy] = DPAD_CENTRE;
  root.add(octagon(0.6, 0.64, 0.12, standardMaterial(0x171c19, { roughness: 0.32, metalness: 0.14 }), 0.94));

  const arrowShape = new Shape();
  arrowShape.moveTo(0, 0.13);
  arrowShape.lineTo(-0.09, -0.04);
  arrowShape.lineTo(0.09, -0.04);
  arrowShape.closePath();

  for (const [index, turn] of DPAD_ARMS) {
    const arm = place(new Group(), cx, cy, DPAD_BASE_Z);
    arm.rotation.z = turn;
    const material = highlightMaterial(0x303632, 0.28, 0.16);
    const arrow = place(new Mesh(new ShapeGeometry(arrowShape), unlitMaterial({ color: 0x6c756e })), 0, 0.35, 0.081);
    arrow.scale.setScalar(0.88);
    arm.add(place(roundedBox(0.41, 0.49, 0.15, 0.07, material), 0, 0.26, 0), arrow);
    root.add(arm);
    pressables.set(index, { object: arm, material, baseZ: DPAD_BASE_Z, travel: 0.1 });
  }

  root.add(octagon(0.23, 0.25, 0.16, standardMaterial(0x252b27, { roughness: 0.31, metalness: 0.15 }), 1));
}

export function addFaceButton(
  root: Group,
  pressables: PressableMap,
  index: number,
  letter: string,
  colour: string,
  x: number,
  y: number,
): void {
  const { holder: group, moving } = holder(root, x, y, 0.92);
  group.add(place(cylinder(0.29, 0.31, 0.1, 64, standardMaterial(0x343b36, { roughness: 0.3, metalness: 0.1 })), 0, 0, -0.035));

  const material = highlightMaterial(FACE_BUTTON_COLOR, 0.18, 0.08);
  moving.add(
    place(cylinder(0.245, 0.27, 0.18, 64, material), 0, 0, 0.055),
    createDecal(createLabelTexture(letter, colour), 0.19, 0.15),
  );

  const indicator = createIndicatorRing(0.305, 0.158);
  group.add(indicator);
  pressables.set(index, { object: moving, material, baseZ: 0, travel: 0.105, indicator });
}

export function addRoundButton(
  root: Group,
  pressables: PressableMap,
  index: number,
  kind: "view" | "menu" | "xbox",
  x: number,
  y: number,
  radius: number,
): void {
  const xbox = kind === "xbox";
  const u = radius;
  const { holder: group, moving } = holder(root, x, y, 0.97);
  group.add(
    place(cylinder(1.14 * u, 1.19 * u, 0.11, 48, standardMaterial(xbox ? 0x69716b : 0x89918b, { roughness: 0.34, metalness: 0.12 })), 0, 0, -0.025),
  );

  const material = xbox ? highlightMaterial(0x111512, 0.2, 0.05) : highlightMaterial(0x1b211d, 0.38, 0.05);
  moving.add(place(cylinder(u, 1.05 * u, 0.13, 40, material), 0, 0, 0.045), createDecal(createIconTexture(kind), 0.76 * u, 0.112));

  const indicator = createIndicatorRing(1.18 * u, 0.13);
  group.add(indicator);
  pressables.set(index, { object: moving, material, baseZ: 0, travel: xbox ? 0.085 : 0.075, indicator });
}

export function addShareButton(root: Group, pressables: PressableMap): void {
  const { holder: group, moving } = holder(root, 0, 0.02, 0.97);
  group.add(place(roundedBox(0.49, 0.29, 0.09, 0.11, standardMaterial(0x89918b, { roughness: 0.5 })), 0, 0, -0.025));

  const material = highlightMaterial(0x353b37, 0.42, 0.04);
  moving.add(
    place(roundedBox(0.43, 0.24, 0.12, 0.1, material), 0, 0, 0.04),
    place(
      new Mesh(
        new PlaneGeometry(0.24, 0.16),
        unlitMaterial({ map: createIconTexture("share"), transparent: true, depthWrite: false }),
      ),
      0,
      0,
      0.105,
    ),
  );

  const indicator = createIndicatorRing(0.27, 0.125);
  indicator.scale.y = 0.58;
  group.add(indicator);
  pressables.set(17, { object: moving, material, baseZ: 0, travel: 0.075, indicator });
}

// ---------------------------------------------------------------------------------------------
// The whole model, in the order the view builds it.

export const BUMPERS: readonly (readonly [number, number, number])[] = [
  [4, -2.3, -0.045],
  [5, 2.3, 0.045],
];
export const TRIGGERS: readonly (readonly [number, number, number])[] = [
  [6, -2.28, -0.05],
  [7, 2.28, 0.05],
];
export const THUMBSTICKS: readonly (readonly [number, number, number])[] = [
  [10, -1.78, 0.5],
  [11, 0.92, -0.5],
];
export const FACE_BUTTONS: readonly (readonly [number, string, string, number, number])[] = [
  [0, "A", "#63ce57", 2.12, -0.2],
  [1, "B", "#f26861", 2.54, 0.22],
  [2, "X", "#4eb0ee", 1.7, 0.22],
  [3, "Y", "#f2cb42", 2.12, 0.64],
];
export const ROUND_BUTTONS: readonly (readonly [number, "view" | "menu" | "xbox", number, number, number])[] = [
  [8, "view", -0.57, 0.43, 0.185],
  [9, "menu", 0.57, 0.43, 0.185],
  [16, "xbox", 0, 1.04, 0.265],
];

export function buildControllerModel(root: Group, pressables: PressableMap, triggers: TriggerMap): void {
  addBody(root);
  addBackDetails(root);
  for (const [index, x, tilt] of BUMPERS) addBumper(root, pressables, index, x, tilt);
  for (const [index, x, tilt] of TRIGGERS) addTrigger(root, triggers, index, x, tilt);
  for (const [index, x, y] of THUMBSTICKS) addThumbstick(root, pressables, index, x, y);
  addDpad(root, pressables);
  for (const [index, letter, colour, x, y] of FACE_BUTTONS) addFaceButton(root, pressables, index, letter, colour, x, y);
  for (const [index, kind, x, y, radius] of ROUND_BUTTONS) addRoundButton(root, pressables, index, kind, x, y, radius);
  addShareButton(root, pressables);
}
