import { describe, expect, test } from "vitest";
import { CubicBezierCurve, Vector2, type BufferGeometry } from "three";
import {
  createBodyOutline,
  createDomeGeometry,
  createShellGeometry,
  distanceToOutline,
  distanceToSegment,
  domeHeight,
  pointInPolygon,
} from "./outline";
import { HEAVY_WORK_MS } from "../../test-support/timeLimits";

function polygon() {
  return createBodyOutline().getSpacedPoints(180);
}

describe("body outline", () => {
  test("starts at (-0.78, 1.47), runs 16 joined Bézier segments and closes on its start", () => {
    const shape = createBodyOutline();
    const curves = shape.curves as CubicBezierCurve[];
    expect(curves).toHaveLength(16);
    expect(curves[0].v0.toArray()).toEqual([-0.78, 1.47]);
    curves.forEach((curve, k) => {
      expect(curve, `segment ${k + 1}`).toBeInstanceOf(CubicBezierCurve);
      const before = curves[(k + 15) % 16];
      expect(curve.v0.toArray(), `segment ${k + 1} start`).toEqual(before.v3.toArray());
    });
    expect(curves[15].v3.toArray()).toEqual([-0.78, 1.47]);
  });

  test("segments k and 15 - k (and 15, 16) are mirror images run the other way", () => {
    const curves = createBodyOutline().curves as CubicBezierCurve[];
    const mirror = (v: Vector2) => [0 - v.x || 0, v.y];
    const pairs: [number, number][] = [[15, 16]];
    for (let k = 1; k <= 7; k++) pairs.push([k, 15 - k]);
    for (const [a, b] of pairs) {
      const p = curves[a - 1];
      const q = curves[b - 1];
      expect([p.v3, p.v2, p.v1, p.v0].map(mirror), `segments ${a} and ${b}`).toEqual(
        [q.v0, q.v1, q.v2, q.v3].map((v) => v.toArray()),
      );
    }
  });

  test("spans x -3.663..3.663 and y -2.751..1.640, counter-clockwise", () => {
    const points = createBodyOutline().getPoints(200);
    const xs = points.map((p) => p.x);
    const ys = points.map((p) => p.y);
    expect(Math.min(...xs)).toBeCloseTo(-3.663, 3);
    expect(Math.max(...xs)).toBeCloseTo(3.663, 3);
    expect(Math.min(...ys)).toBeCloseTo(-2.751, 3);
    expect(Math.max(...ys)).toBeCloseTo(1.64, 3);
    let area = 0;
    for (let k = 0; k < points.length - 1; k++) area += points[k].x * points[k + 1].y - points[k + 1].x * points[k].y;
    expect(area).toBeGreaterThan(0);
  });

  // The extrusion of the whole body.
  test("the shell's caps lie at z = ±0.67 and its wall 0.16 outside the outline", { timeout: HEAVY_WORK_MS }, () => {
    const shell = createShellGeometry(1.02);
    shell.computeBoundingBox();
    const box = shell.boundingBox!;
    expect(box.min.z).toBeCloseTo(-0.67, 6);
    expect(box.max.z).toBeCloseTo(0.67, 6);
    expect(box.max.x).toBeCloseTo(3.663 + 0.16, 2);
  });
});

describe("dome rules", () => {
  const heights: { x: number; y: number; want: number }[] = [
    { x: 0, y: -0.12, want: 0.27004 },
    { x: -2.42, y: -1.25, want: 0.36639 },
    { x: 2.42, y: -1.25, want: 0.36639 },
    { x: 3.64, y: -0.12, want: 0.08955 },
  ];
  test.each(heights)("domeHeight($x, $y) = $want", ({ x, y, want }) => {
    expect(domeHeight(x, y)).toBeCloseTo(want, 5);
  });

  test("point in polygon by the even-odd rule, distances to segments clamp to the ends", () => {
    const square = [new Vector2(0, 0), new Vector2(2, 0), new Vector2(2, 2), new Vector2(0, 2)];
    const cases: { x: number; y: number; inside: boolean; distance: number }[] = [
      { x: 1, y: 1, inside: true, distance: 1 },
      { x: 3, y: 1, inside: false, distance: 1 },
      { x: -1, y: -1, inside: false, distance: Math.SQRT2 },
      { x: 1.9, y: 0.5, inside: true, distance: 0.1 },
    ];
    for (const c of cases) {
      expect(pointInPolygon(c.x, c.y, square), `(${c.x}, ${c.y}) inside`).toBe(c.inside);
      expect(distanceToOutline(c.x, c.y, square), `(${c.x}, ${c.y}) distance`).toBeCloseTo(c.distance, 9);
    }
    const a = new Vector2(1, 1);
    expect(distanceToSegment(4, 5, a, a.clone())).toBe(5);
    expect(distanceToSegment(-2, 1, a, new Vector2(3, 1))).toBe(3);
  });
});

// Tests here walk all 2,335 vertices of a dome (and its 4,396 triangles), one check each.
describe("domes", { timeout: HEAVY_WORK_MS }, () => {
  const front = createDomeGeometry(1.02, 1);
  const back = createDomeGeometry(1.02, -1);
  const points = polygon();

  function vertices(geometry: BufferGeometry): number[][] {
    const position = geometry.getAttribute("position");
    return Array.from({ length: position.count }, (_, k) => [position.getX(k), position.getY(k), position.getZ(k)]);
  }

  test("sample a 181-point polygon that ends on its start", () => {
    expect(points).toHaveLength(181);
    expect(points[180].distanceTo(points[0])).toBeLessThan(1e-9);
  });

  test("vertex and triangle counts stay as built", () => {
    expect(front.getAttribute("position").count).toBe(2335);
    expect(front.index!.count / 3).toBe(4396);
    expect(front.getAttribute("normal").count).toBe(2335);
  });

  test("every vertex lies inside the outline; those within 0.02 of it at exactly 0.676", () => {
    let nearEdge = 0;
    for (const [x, y, z] of vertices(front)) {
      expect(pointInPolygon(x, y, points), `(${x}, ${y})`).toBe(true);
      expect(z).toBeGreaterThanOrEqual(0.676 - 1e-6);
      if (distanceToOutline(x, y, points) <= 0.02) {
        nearEdge++;
        expect(z, `(${x}, ${y})`).toBeCloseTo(0.676, 6);
      }
    }
    expect(nearEdge).toBeGreaterThan(0);
  });

  test("the front dome faces +z, the back dome is it with z negated and windings reversed", () => {
    const f = vertices(front);
    const b = vertices(back);
    expect(b.length).toBe(f.length);
    f.forEach(([x, y, z], k) => expect(b[k], `vertex ${k}`).toEqual([x, y, -z]));
    const fi = Array.from(front.index!.array);
    const bi = Array.from(back.index!.array);
    expect(bi.length).toBe(fi.length);
    for (let t = 0; t < fi.length; t += 3) {
      expect([bi[t], bi[t + 1], bi[t + 2]], `triangle ${t / 3}`).toEqual([fi[t], fi[t + 2], fi[t + 1]]);
      const [a, p, q] = [f[fi[t]], f[fi[t + 1]], f[fi[t + 2]]];
      const cross = (p[0] - a[0]) * (q[1] - a[1]) - (p[1] - a[1]) * (q[0] - a[0]);
      expect(cross, `triangle ${t / 3} winding`).toBeGreaterThan(0);
    }
  });
});
