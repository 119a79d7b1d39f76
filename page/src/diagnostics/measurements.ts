// The rules of the functional check: which gamepad is tested, how a reading is taken, when a
// button or trigger is done, and how stick samples become numbers and verdicts. Everything
// here is a plain function of its arguments, except pickGamepad (it reads the Gamepad API)
// and the two trackers (they update the bookkeeping they are handed).

export type Verdict = "pass" | "warn" | "fail";
export type OverallVerdict = Verdict | "running";
export type VibrationConfirmation = "confirmed" | "failed" | null;

export interface ButtonState {
  pressed: boolean;
  value: number;
}

// One reading of the chosen gamepad. Axes are left X, left Y, right X, right Y (+Y is down).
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

// Standard-mapping indices. The triggers (6, 7) have a rule of their own and no row here.
export const BUTTON_TESTS: ButtonTest[] = [
  { index: 0, label: "A", group: "右侧彩色键" },
  { index: 1, label: "B", group: "右侧彩色键" },
  { index: 2, label: "X", group: "右侧彩色键" },
  { index: 3, label: "Y", group: "右侧彩色键" },
  { index: 4, label: "LB", group: "左上方肩键" },
  { index: 5, label: "RB", group: "右上方肩键" },
  { index: 8, label: "查看键", group: "两个重叠方框" },
  { index: 9, label: "菜单键", group: "三条横线" },
  { index: 10, label: "按下左摇杆", group: "垂直按压 L 摇杆" },
  { index: 11, label: "按下右摇杆", group: "垂直按压 R 摇杆" },
  { index: 12, label: "十字键上", group: "十字方向键" },
  { index: 13, label: "十字键下", group: "十字方向键" },
  { index: 14, label: "十字键左", group: "十字方向键" },
  { index: 15, label: "十字键右", group: "十字方向键" },
  { index: 16, label: "Xbox 键", group: "系统键", optional: true },
];

// Only pads that report an 18th button get this row.
export const SHARE_BUTTON: ButtonTest = {
  index: 17,
  label: "分享/扩展键",
  group: "扩展键",
  optional: true,
};

export const REQUIRED_BUTTONS: ButtonTest[] = BUTTON_TESTS.filter((row) => !row.optional);

export const LT_INDEX = 6;
export const RT_INDEX = 7;

export const DRIFT_PASS = 0.08;
export const DRIFT_WARN = 0.12;
export const SECTOR_RADIUS = 0.65;
export const TRIGGER_RELEASED = 0.08;
export const TRIGGER_FULL = 0.9;

export interface ButtonBookkeeping {
  // By button index; a hole reads as "not pressed".
  previousPressed: boolean[];
  pressedSeen: Set<number>;
  // A Set keeps insertion order, which is the order of completion.
  completedSet: Set<number>;
}

export interface TriggerExtremes {
  min: [number, number];
  max: [number, number];
}

export interface DriftSampling {
  endsAt: number;
  left: number[];
  right: number[];
}

export interface RangeSampling {
  endsAt: number;
  mins: [number, number, number, number];
  maxs: [number, number, number, number];
  leftSectors: boolean[];
  rightSectors: boolean[];
}

export interface DriftResult {
  p95: number;
  max: number;
  verdict: Verdict;
}

export interface RangeResult {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
  sectors: number;
  minimumReach: number;
  verdict: Verdict;
}

export interface ResultPair<T extends { verdict: Verdict }> {
  left: T;
  right: T;
}

// What the Gamepad API hands us; a structural subset so tests and the benchmark can script it.
export interface GamepadLike {
  index: number;
  id: string;
  mapping: string;
  connected: boolean;
  axes: ArrayLike<number>;
  buttons: ArrayLike<{ pressed: boolean; value: number }>;
  vibrationActuator?: {
    playEffect?: (type: string, params: Record<string, number>) => Promise<unknown>;
  } | null;
}

const MAKER_ID = /xbox|microsoft/i;

// Loops rather than filter/find: this runs on every animation frame.
export function pickGamepad(preferred: number | null): GamepadLike | null {
  if (typeof navigator === "undefined" || typeof navigator.getGamepads !== "function") return null;
  const pads = navigator.getGamepads() as ArrayLike<GamepadLike | null>;
  if (preferred !== null && preferred >= 0 && preferred < pads.length) {
    const pad = pads[preferred];
    if (pad && pad.connected) return pad;
  }
  let standard: GamepadLike | null = null;
  let first: GamepadLike | null = null;
  for (let i = 0; i < pads.length; i++) {
    const pad = pads[i];
    if (!pad || !pad.connected) continue;
    if (MAKER_ID.test(pad.id)) return pad;
    if (standard === null && pad.mapping === "standard") standard = pad;
    if (first === null) first = pad;
  }
  return standard ?? first;
}

export function emptySnapshot(): GamepadSnapshot {
  return { index: 0, id: "", mapping: "", axes: [0, 0, 0, 0], buttons: [] };
}

// Given `into`, the reading is written there instead of into a new object, so the sampling
// loop can reuse one scratch snapshot between publications.
export function takeSnapshot(pad: GamepadLike, into?: GamepadSnapshot): GamepadSnapshot {
  const snap = into ?? emptySnapshot();
  snap.index = pad.index;
  snap.id = pad.id;
  snap.mapping = pad.mapping;
  const axes = pad.axes;
  for (let k = 0; k < 4; k++) snap.axes[k] = k < axes.length ? axes[k] : 0;
  const buttons = pad.buttons;
  const out = snap.buttons;
  out.length = buttons.length;
  for (let i = 0; i < buttons.length; i++) {
    const b = buttons[i];
    const pressed = b.pressed || b.value >= 0.5;
    const slot = out[i];
    if (slot) {
      slot.pressed = pressed;
      slot.value = b.value;
    } else {
      out[i] = { pressed, value: b.value };
    }
  }
  return snap;
}

export function copySnapshot(snap: GamepadSnapshot): GamepadSnapshot {
  return {
    index: snap.index,
    id: snap.id,
    mapping: snap.mapping,
    axes: [snap.axes[0], snap.axes[1], snap.axes[2], snap.axes[3]],
    buttons: snap.buttons.map((b) => ({ pressed: b.pressed, value: b.value })),
  };
}

export function visibleButtonRows(buttonCount: number): ButtonTest[] {
  const rows = BUTTON_TESTS.filter((row) => !row.optional || row.index < buttonCount);
  if (buttonCount > 17) rows.push(SHARE_BUTTON);
  return rows;
}

export function newButtonBookkeeping(): ButtonBookkeeping {
  return { previousPressed: [], pressedSeen: new Set(), completedSet: new Set() };
}

// Returns whether completedSet grew.
export function trackButtons(buttons: readonly ButtonState[], book: ButtonBookkeeping): boolean {
  let grew = false;
  const prevs = book.previousPressed;
  for (let i = 0; i < buttons.length; i++) {
    const now = buttons[i].pressed;
    const prev = prevs[i] === true;
    if (now && !prev) {
      book.pressedSeen.add(i);
    } else if (!now && prev && i !== LT_INDEX && i !== RT_INDEX && book.pressedSeen.has(i)) {
      if (!book.completedSet.has(i)) {
        book.completedSet.add(i);
        grew = true;
      }
    }
    prevs[i] = now;
  }
  return grew;
}

export function trackTriggers(
  buttons: ArrayLike<{ value: number }>,
  triggerMin: [number, number],
  triggerMax: [number, number],
): void {
  const lt = LT_INDEX < buttons.length ? buttons[LT_INDEX].value : 0;
  const rt = RT_INDEX < buttons.length ? buttons[RT_INDEX].value : 0;
  if (lt < triggerMin[0]) triggerMin[0] = lt;
  if (lt > triggerMax[0]) triggerMax[0] = lt;
  if (rt < triggerMin[1]) triggerMin[1] = rt;
  if (rt > triggerMax[1]) triggerMax[1] = rt;
}

export function triggerPassed(extremes: TriggerExtremes, trigger: 0 | 1): boolean {
  return extremes.min[trigger] <= TRIGGER_RELEASED && extremes.max[trigger] >= TRIGGER_FULL;
}

export function percentileOf(values: readonly number[], q: number): number {
  const n = values.length;
  if (n === 0) return 0;
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(n - 1, Math.floor(n * q))];
}

export function centerDriftMetric(radii: readonly number[]): DriftResult {
  const p95 = percentileOf(radii, 0.95);
  let max = 0;
  for (let i = 0; i < radii.length; i++) if (i === 0 || radii[i] > max) max = radii[i];
  const verdict: Verdict = p95 <= DRIFT_PASS ? "pass" : p95 <= DRIFT_WARN ? "warn" : "fail";
  return { p95, max, verdict };
}

const TAU = 2 * Math.PI;

// Octant k holds the directions within 22.5° of k·45°; 0 is right, 2 down, 4 left, 6 up.
export function sectorOf(x: number, y: number): number {
  const a = (Math.atan2(y, x) + TAU) % TAU;
  return Math.floor(a / (Math.PI / 4) + 0.5) % 8;
}

export function newDriftSampling(endsAt: number): DriftSampling {
  return { endsAt, left: [], right: [] };
}

export function newRangeSampling(endsAt: number): RangeSampling {
  return {
    endsAt,
    mins: [1, 1, 1, 1],
    maxs: [-1, -1, -1, -1],
    leftSectors: new Array<boolean>(8).fill(false),
    rightSectors: new Array<boolean>(8).fill(false),
  };
}

// A stick's distance from centre, unclamped.
export function radius(x: number, y: number): number {
  return Math.sqrt(x * x + y * y);
}

export function sampleDrift(sampling: DriftSampling, axes: readonly number[]): void {
  sampling.left.push(radius(axes[0], axes[1]));
  sampling.right.push(radius(axes[2], axes[3]));
}

export function sampleRange(sampling: RangeSampling, axes: readonly number[]): void {
  for (let k = 0; k < 4; k++) {
    if (axes[k] < sampling.mins[k]) sampling.mins[k] = axes[k];
    if (axes[k] > sampling.maxs[k]) sampling.maxs[k] = axes[k];
  }
  if (radius(axes[0], axes[1]) >= SECTOR_RADIUS) {
    sampling.leftSectors[sectorOf(axes[0], axes[1])] = true;
  }
  if (radius(axes[2], axes[3]) >= SECTOR_RADIUS) {
    sampling.rightSectors[sectorOf(axes[2], axes[3])] = true;
  }
}

export function rangeMetric(
  mins: readonly number[],
  maxs: readonly number[],
  base: 0 | 2,
  flags: readonly boolean[],
): RangeResult {
  const xMin = mins[base];
  const xMax = maxs[base];
  const yMin = mins[base + 1];
  const yMax = maxs[base + 1];
  const minimumReach = Math.min(0 - xMin, xMax, 0 - yMin, yMax); // 0 - x keeps a still stick at +0
  let sectors = 0;
  for (const flag of flags) if (flag) sectors++;
  const verdict: Verdict =
    minimumReach >= 0.85 && sectors >= 7
      ? "pass"
      : minimumReach >= 0.72 && sectors >= 6
        ? "warn"
        : "fail";
  return { xMin, xMax, yMin, yMax, sectors, minimumReach, verdict };
}

export function pairVerdict(pair: ResultPair<{ verdict: Verdict }> | null): Verdict | null {
  if (!pair) return null;
  const { left, right } = pair;
  if (left.verdict === "fail" || right.verdict === "fail") return "fail";
  if (left.verdict === "warn" || right.verdict === "warn") return "warn";
  return "pass";
}

export interface OverallInputs {
  requiredDone: number;
  triggersPassed: number;
  drift: Verdict | null;
  range: Verdict | null;
  vibration: VibrationConfirmation;
}

export function overallVerdict({
  requiredDone,
  triggersPassed,
  drift,
  range,
  vibration,
}: OverallInputs): OverallVerdict {
  if (drift === "fail" || range === "fail" || vibration === "failed") return "fail";
  const complete =
    requiredDone >= REQUIRED_BUTTONS.length &&
    triggersPassed >= 2 &&
    drift !== null &&
    range !== null &&
    vibration !== null;
  if (!complete) return "running";
  return drift === "warn" || range === "warn" ? "warn" : "pass";
}

export function verdictText(verdict: string): string {
  if (verdict === "pass") return "合格";
  if (verdict === "warn") return "建议复检";
  return "异常";
}

// toFixed rounds the exact binary value and breaks exact ties toward the larger magnitude,
// and it writes "-" for any negative input, also when the digits round to zero; a negative
// zero is not below zero, so it comes out unsigned.
export function formatFixed3(value: number): string {
  return value.toFixed(3);
}

export function clamp(value: number, low = 0, high = 1): number {
  return Math.min(high, Math.max(low, value));
}
