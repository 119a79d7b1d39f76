// The controller model, built entirely in code: no model, image or font file is loaded. Every
// input is its own part, registered under its standard-mapping button index.
import type { Group } from "three";
import {
  addBackDetails,
  addBody,
  addBumper,
  addDpad,
  addFaceButton,
  addRoundButton,
  addShareButton,
  addThumbstick,
  addTrigger,
  type PressableMap,
  type TriggerMap,
} from "./parts";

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
