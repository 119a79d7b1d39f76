// The body outline, the bevelled shell extruded from it and the two height-field domes that
// round its flat caps. Frame: x to the right seen from the front, y up toward the bumpers, z
// out of the button face; the body is centred on z = 0.
import { BufferGeometry, ExtrudeGeometry, Float32BufferAttribute, Shape } from "three";

export const BEVEL_SIZE = 0.16;

export interface Point2 {
  x: number;
  y: number;
}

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
