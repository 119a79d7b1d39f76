// The frame-by-frame rules of the 3D guide, kept apart from WebGL so they are tested plainly.
import { REQUIRED_BUTTONS, type ButtonTest } from "../diagnostics/measurements";

export type Side = "front" | "back";

// After a long gap (a background tab, a slow frame) no eased value may jump.
export const MAX_FRAME_SECONDS = 0.05;

// A frame-rate independent approach of the target; dt in seconds.
export function easeToward(current: number, target: number, rate: number, dt: number): number {
  return current + (target - current) * (1 - Math.exp(-rate * dt));
}

// The first required button not yet finished, or null once all of them are.
export function nextRequiredButton(completed: readonly number[]): ButtonTest | null {
  return REQUIRED_BUTTONS.find((row) => !completed.includes(row.index)) ?? null;
}

export function targetYaw(side: Side): number {
  return side === "back" ? Math.PI + 0.2 : -0.2;
}

// Between 0.18 and 0.44, one cycle in about 1.2 s.
export function nextPulse(t: number): number {
  return 0.18 + (Math.sin(5.2 * t) + 1) * 0.13;
}

export interface PartState {
  pressed: boolean;
  done: boolean;
  next: boolean;
}

// Pressed wins over done, done over next.
export function glowTarget({ pressed, done, next }: PartState, t: number): number {
  if (pressed) return 0.28;
  if (done) return 0.08;
  return next ? nextPulse(t) * 0.18 : 0;
}

export function ringTarget({ pressed, done, next }: PartState, t: number): number {
  if (pressed) return 0.95;
  if (done) return 0.52;
  return next ? nextPulse(t) : 0;
}

// Below this a ring is hidden rather than drawn invisibly.
export const RING_VISIBLE_ABOVE = 0.008;
