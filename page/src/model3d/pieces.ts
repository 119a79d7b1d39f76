// Materials and the small meshes every part is made of.
import {
  CircleGeometry,
  CylinderGeometry,
  FrontSide,
  Mesh,
  MeshBasicMaterial,
  MeshStandardMaterial,
  PlaneGeometry,
  TorusGeometry,
  type Material,
  type Object3D,
  type Texture,
} from "three";
import { RoundedBoxGeometry } from "three/addons/geometries/RoundedBoxGeometry.js";
import { createLabelTexture } from "./textures";

const HIGHLIGHT_EMISSIVE = 0x0b5c13;
const RING_COLOR = 0x18a826;

export type IndicatorRing = Mesh<TorusGeometry, MeshBasicMaterial>;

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
export function highlightMaterial(colour: number, roughness: number, metalness: number): MeshStandardMaterial {
  const material = standardMaterial(colour, { roughness, metalness });
  material.emissive.setHex(HIGHLIGHT_EMISSIVE);
  material.emissiveIntensity = 0;
  return material;
}

export function unlitMaterial(parameters: ConstructorParameters<typeof MeshBasicMaterial>[0]): MeshBasicMaterial {
  return new MeshBasicMaterial({ toneMapped: false, ...parameters });
}

export function roundedBox(w: number, h: number, d: number, radius: number, material: Material): Mesh {
  const mesh = new Mesh(new RoundedBoxGeometry(w, h, d, 6, radius), material);
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  return mesh;
}

// Axis along z with the first radius at the front end.
export function cylinder(front: number, back: number, height: number, segments: number, material: Material): Mesh {
  const mesh = new Mesh(new CylinderGeometry(front, back, height, segments), material);
  mesh.rotation.x = Math.PI / 2;
  mesh.castShadow = true;
  return mesh;
}

export function place<T extends Object3D>(object: T, x: number, y: number, z: number): T {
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
