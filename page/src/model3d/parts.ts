// One builder per input, and the body and its back. A holder sits at the input's position with
// its fixed pieces, one moving group at its origin and (but for the triggers) the indicator
// ring; each input is registered under its standard-mapping button index so the view can
// press, tilt and light it.
import {
  CircleGeometry,
  Group,
  Mesh,
  MeshPhysicalMaterial,
  PlaneGeometry,
  Shape,
  ShapeGeometry,
  TorusGeometry,
  type Material,
  type MeshStandardMaterial,
  type Object3D,
} from "three";
import { createDomeGeometry, createShellGeometry } from "./outline";
import {
  createDecal,
  createIndicatorRing,
  createLabelPlane,
  cylinder,
  highlightMaterial,
  place,
  roundedBox,
  standardMaterial,
  unlitMaterial,
  type IndicatorRing,
} from "./pieces";
import { createGripBumpTexture, createIconTexture, createLabelTexture } from "./textures";

export const BODY_COLOR = 0xe9edea;
export const FACE_BUTTON_COLOR = 0x141916;

const SHELL_DEPTH = 1.02;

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
