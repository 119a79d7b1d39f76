import { beforeAll, describe, expect, test } from "vitest";
import { Group, Material, Mesh, Texture } from "three";
import { RoundedBoxGeometry } from "three/addons/geometries/RoundedBoxGeometry.js";
import { buildControllerModel } from "./model";
import type { PressableMap, TriggerMap } from "./parts";
import { installFakeCanvas2d } from "../../test-support/fakeCanvas2d";
import { HEAVY_WORK_MS } from "../../test-support/timeLimits";

describe("the whole model", () => {
  const root = new Group();
  const pressables: PressableMap = new Map();
  const triggers: TriggerMap = new Map();
  // Built once for the file: the tests only read the model.
  beforeAll(() => {
    const canvas = installFakeCanvas2d();
    try {
      buildControllerModel(root, pressables, triggers);
    } finally {
      canvas.restore();
    }
  }, HEAVY_WORK_MS);

  const meshes = () => {
    const list: Mesh[] = [];
    root.traverse((object) => object instanceof Mesh && list.push(object));
    return list;
  };

  test("every index 0..17 has exactly one part; only the D-pad arms lack a ring", () => {
    const indices = [...pressables.keys(), ...triggers.keys()].sort((a, b) => a - b);
    expect(indices).toEqual(Array.from({ length: 18 }, (_, k) => k));
    expect([...triggers.keys()].sort()).toEqual([6, 7]);
    const travel: Record<number, number> = { 0: 0.105, 4: 0.13, 8: 0.075, 10: 0.1, 12: 0.1, 16: 0.085, 17: 0.075 };
    for (const [index, part] of pressables) {
      const arm = index >= 12 && index <= 15;
      expect(part.indicator === undefined, `ring of ${index}`).toBe(arm);
      expect(part.baseZ, `baseZ of ${index}`).toBe(arm ? 0.98 : 0);
      expect(part.object.position.z, `rest of ${index}`).toBe(part.baseZ);
      if (travel[index] !== undefined) expect(part.travel, `travel of ${index}`).toBe(travel[index]);
      // Rings stay put while the button sinks.
      if (part.indicator) expect(part.indicator.parent, `ring of ${index}`).toBe(part.object.parent);
    }
    for (const [index, part] of triggers) {
      expect(part.indicator.parent, `ring of ${index}`).toBe(part.object);
      expect(part.baseRotationX).toBe(0);
    }
    const highlights = [...pressables.values(), ...triggers.values()].map((part) => part.material);
    expect(new Set(highlights).size).toBe(18);
    for (const material of highlights) {
      expect(material.emissive.getHex()).toBe(0x0b5c13);
      expect(material.emissiveIntensity).toBe(0);
    }
  });

  test("the add-on clamps corner radii: battery cover 0.06, grip pads 0.05", () => {
    const radiusOf = (width: number) =>
      meshes()
        .map((mesh) => mesh.geometry)
        .filter((g): g is RoundedBoxGeometry => g instanceof RoundedBoxGeometry)
        // The add-on keeps the radius it actually used among its parameters.
        .map((g) => g.parameters as { width: number; radius?: number })
        .filter((p) => p.width === width)
        .map((p) => p.radius);
    expect(radiusOf(2.16)).toEqual([0.06]);
    expect(radiusOf(0.82)).toEqual([0.05, 0.05]);
  });

  test("only the listed materials are shared", () => {
    const users = new Map<Material, number>();
    for (const mesh of meshes()) {
      const material = mesh.material as Material;
      users.set(material, (users.get(material) ?? 0) + 1);
    }
    const shared = [...users.values()].filter((n) => n > 1).sort((a, b) => a - b);
    // Body (shell and two domes), grip pads, and per stick: dark, highlight and ridges.
    expect(shared).toEqual([2, 2, 2, 2, 2, 3, 20, 20]);
    const bumpMaps = meshes()
      .map((mesh) => (mesh.material as Material & { bumpMap?: Texture | null }).bumpMap)
      .filter((map): map is Texture => !!map);
    expect(bumpMaps).toHaveLength(2);
    expect(bumpMaps[0]).toBe(bumpMaps[1]);
  });

  test("domes, rings and decals cast no shadows; rounded boxes cast and receive", () => {
    for (const mesh of meshes()) {
      const kind = mesh.geometry.type;
      if (kind === "RoundedBoxGeometry") expect([mesh.castShadow, mesh.receiveShadow]).toEqual([true, true]);
      else if (kind === "CylinderGeometry" || kind === "ExtrudeGeometry")
        expect([mesh.castShadow, mesh.receiveShadow]).toEqual([true, false]);
      else expect([mesh.castShadow, mesh.receiveShadow], kind).toEqual([false, false]);
    }
  });
});
