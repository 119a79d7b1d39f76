// Placeholder: the functional-check rules replace this file. Only the shapes are fixed here.
export interface ButtonState {
  pressed: boolean;
  value: number;
}

export interface GamepadSnapshot {
  index: number;
  id: string;
  mapping: string;
  axes: [number, number, number, number];
  buttons: ButtonState[];
}

export interface ButtonTest {
  index: number;
  label: string;
  group: string;
  optional?: boolean;
}

export const BUTTON_TESTS: ButtonTest[] = [];
export const REQUIRED_BUTTONS: ButtonTest[] = BUTTON_TESTS.filter((row) => !row.optional);
