// The per-frame work of the functional check, kept apart from React so that the tab holds it
// in one ref and the frame-cost benchmark can drive exactly the same code. Nothing here
// allocates per frame except the stick radii of a running centring test.
import {
  centerDriftMetric,
  emptySnapshot,
  newButtonBookkeeping,
  rangeMetric,
  sampleDrift,
  sampleRange,
  takeSnapshot,
  trackButtons,
  trackTriggers,
  type ButtonBookkeeping,
  type DriftResult,
  type DriftSampling,
  type GamepadLike,
  type GamepadSnapshot,
  type RangeResult,
  type RangeSampling,
  type ResultPair,
} from "./measurements";

export interface CheckState {
  chosenIndex: number | null;
  // The adopted pad's key is "{index}:{id}"; the id is kept on its own so that a frame can
  // compare without building the text.
  chosenKey: string;
  chosenId: string;
  buttons: ButtonBookkeeping;
  triggerMin: [number, number];
  triggerMax: [number, number];
  drift: DriftSampling | null;
  range: RangeSampling | null;
  // Rewritten every frame; copied only when the display is republished.
  scratch: GamepadSnapshot;
}

export interface FrameEvents {
  completedGrew: boolean;
  driftEnded: ResultPair<DriftResult> | null;
  rangeEnded: ResultPair<RangeResult> | null;
}

export function newCheckState(): CheckState {
  return {
    chosenIndex: null,
    chosenKey: "",
    chosenId: "",
    buttons: newButtonBookkeeping(),
    triggerMin: [1, 1],
    triggerMax: [0, 0],
    drift: null,
    range: null,
    scratch: emptySnapshot(),
  };
}

export function newFrameEvents(): FrameEvents {
  return { completedGrew: false, driftEnded: null, rangeEnded: null };
}

// The frame-rate half of a reset; the adopted pad stays.
export function clearBookkeeping(state: CheckState): void {
  state.buttons.previousPressed.length = 0;
  state.buttons.pressedSeen.clear();
  state.buttons.completedSet.clear();
  state.triggerMin[0] = 1;
  state.triggerMin[1] = 1;
  state.triggerMax[0] = 0;
  state.triggerMax[1] = 0;
  state.drift = null;
  state.range = null;
}

export function dropAdoption(state: CheckState): void {
  state.chosenIndex = null;
  state.chosenKey = "";
  state.chosenId = "";
}

// "first" when no pad was adopted, "switched" when another pad takes over the adopted one's
// place (the caller then resets the results).
export function adopt(state: CheckState, pad: GamepadLike): "same" | "first" | "switched" {
  if (state.chosenKey !== "" && state.chosenIndex === pad.index && state.chosenId === pad.id) {
    return "same";
  }
  const wasEmpty = state.chosenKey === "";
  state.chosenIndex = pad.index;
  state.chosenId = pad.id;
  state.chosenKey = `${pad.index}:${pad.id}`;
  return wasEmpty ? "first" : "switched";
}

// Snapshot, button and trigger bookkeeping, and the running timed test, which ends at the
// first sampled frame at or after its end time (that frame's sample included).
export function sampleGamepad(
  state: CheckState,
  pad: GamepadLike,
  t: number,
  events: FrameEvents,
): GamepadSnapshot {
  events.completedGrew = false;
  events.driftEnded = null;
  events.rangeEnded = null;
  const snap = takeSnapshot(pad, state.scratch);
  events.completedGrew = trackButtons(snap.buttons, state.buttons);
  trackTriggers(pad.buttons, state.triggerMin, state.triggerMax);
  const drift = state.drift;
  if (drift) {
    sampleDrift(drift, snap.axes);
    if (t >= drift.endsAt) {
      events.driftEnded = { left: centerDriftMetric(drift.left), right: centerDriftMetric(drift.right) };
      state.drift = null;
    }
  }
  const range = state.range;
  if (range) {
    sampleRange(range, snap.axes);
    if (t >= range.endsAt) {
      events.rangeEnded = {
        left: rangeMetric(range.mins, range.maxs, 0, range.leftSectors),
        right: rangeMetric(range.mins, range.maxs, 2, range.rightSectors),
      };
      state.range = null;
    }
  }
  return snap;
}
