import { afterEach, describe, expect, it, vi } from "vitest";
import {
  BUTTON_TESTS,
  REQUIRED_BUTTONS,
  centerDriftMetric,
  clamp,
  formatFixed3,
  newButtonBookkeeping,
  newRangeSampling,
  overallVerdict,
  pairVerdict,
  percentileOf,
  pickGamepad,
  rangeMetric,
  sampleRange,
  sectorOf,
  takeSnapshot,
  trackButtons,
  trackTriggers,
  triggerPassed,
  verdictText,
  visibleButtonRows,
  type GamepadLike,
  type OverallInputs,
  type Verdict,
} from "./measurements";

function pad(over: Partial<GamepadLike> = {}): GamepadLike {
  return { index: 0, id: "pad", mapping: "standard", connected: true, axes: [], buttons: [], ...over };
}

function buttons(count: number, pressed: number[] = [], values: Record<number, number> = {}) {
  return Array.from({ length: count }, (_, i) => ({
    pressed: pressed.includes(i),
    value: values[i] ?? (pressed.includes(i) ? 1 : 0),
  }));
}

describe("button table", () => {
  it("lists the required rows in table order", () => {
    expect(BUTTON_TESTS.map((r) => r.index)).toEqual([0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16]);
    expect(REQUIRED_BUTTONS.map((r) => r.index)).toEqual([0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15]);
  });

  it.each([
    { n: 0, rows: 14, last: 15 },
    { n: 16, rows: 14, last: 15 },
    { n: 17, rows: 15, last: 16 },
    { n: 18, rows: 16, last: 17 },
    { n: 20, rows: 16, last: 17 },
  ])("visibleButtonRows($n) gives $rows rows", ({ n, rows, last }) => {
    const shown = visibleButtonRows(n);
    expect(shown).toHaveLength(rows);
    expect(shown[shown.length - 1].index).toBe(last);
  });

  it("labels the share row as optional", () => {
    expect(visibleButtonRows(18)[15]).toEqual({ index: 17, label: "分享/扩展键", group: "扩展键", optional: true });
  });
});

describe("pickGamepad", () => {
  afterEach(() => vi.unstubAllGlobals());
  const list = (...pads: (GamepadLike | null)[]) =>
    vi.stubGlobal("navigator", { getGamepads: () => pads });

  it("has nothing without the Gamepad API", () => {
    vi.stubGlobal("navigator", {});
    expect(pickGamepad(null)).toBeNull();
  });

  const generic = pad({ index: 0, id: "Generic HID", mapping: "" });
  const standard = pad({ index: 1, id: "Some Standard Pad", mapping: "standard" });
  const xbox = pad({ index: 2, id: "045e-0b12-XBOX WIRELESS CONTROLLER", mapping: "" });
  const gone = pad({ index: 3, id: "Microsoft pad", connected: false });
  const cases: { name: string; pads: (GamepadLike | null)[]; preferred: number | null; want: GamepadLike | null }[] = [
    { name: "maker id in capitals wins over standard mapping", pads: [generic, standard, xbox], preferred: null, want: xbox },
    { name: "preferred index wins over a maker id", pads: [generic, standard, xbox], preferred: 1, want: standard },
    { name: "a disconnected preferred pad is passed over", pads: [generic, standard, xbox, gone], preferred: 3, want: xbox },
    { name: "preferred index out of range is ignored", pads: [generic, standard], preferred: 7, want: standard },
    { name: "standard mapping before the first", pads: [generic, standard], preferred: null, want: standard },
    { name: "a lone non-standard pad is still taken", pads: [null, generic], preferred: null, want: generic },
    { name: "empty and disconnected entries are skipped", pads: [null, gone, null], preferred: null, want: null },
    { name: "an empty list gives none", pads: [], preferred: null, want: null },
  ];
  it.each(cases)("$name", ({ pads, preferred, want }) => {
    list(...pads);
    expect(pickGamepad(preferred)).toBe(want);
  });
});

describe("takeSnapshot", () => {
  it("keeps exactly four axes, zero for the missing ones, and values unclamped", () => {
    const snap = takeSnapshot(pad({ axes: [0.5, -1.2], buttons: [] }));
    expect(snap.axes).toEqual([0.5, -1.2, 0, 0]);
    expect(takeSnapshot(pad({ axes: [1, 2, 3, 4, 5, 6] })).axes).toEqual([1, 2, 3, 4]);
  });

  it.each([
    { pressed: false, value: 0.5, want: true },
    { pressed: false, value: 0.49, want: false },
    { pressed: true, value: 0, want: true },
  ])("pressed $pressed with value $value reads $want", ({ pressed, value, want }) => {
    const snap = takeSnapshot(pad({ buttons: [{ pressed, value }] }));
    expect(snap.buttons[0]).toEqual({ pressed: want, value });
  });

  it("reuses a scratch snapshot without leaking old buttons", () => {
    const scratch = takeSnapshot(pad({ buttons: buttons(18, [3]) }));
    const again = takeSnapshot(pad({ index: 2, id: "b", buttons: buttons(4) }), scratch);
    expect(again).toBe(scratch);
    expect(again).toMatchObject({ index: 2, id: "b" });
    expect(again.buttons).toEqual(buttons(4));
  });
});

describe("trackButtons", () => {
  it("completes a press-and-release once, in completion order", () => {
    const book = newButtonBookkeeping();
    const frames = [[], [3], [3, 0], [0], [], [3], []];
    const grew = frames.map((down) => trackButtons(buttons(17, down), book));
    expect(grew).toEqual([false, false, false, true, true, false, false]);
    expect([...book.completedSet]).toEqual([3, 0]);
  });

  it("never completes the triggers but completes 16 and 17", () => {
    const book = newButtonBookkeeping();
    trackButtons(buttons(18, [6, 7, 16, 17]), book);
    trackButtons(buttons(18), book);
    expect([...book.completedSet]).toEqual([16, 17]);
  });

  it("counts a button already held at the first frame when it is released", () => {
    const book = newButtonBookkeeping();
    expect(trackButtons(buttons(4, [1]), book)).toBe(false);
    expect(trackButtons(buttons(4), book)).toBe(true);
  });

  it("counts a value-only press at 0.5", () => {
    const book = newButtonBookkeeping();
    trackButtons(takeSnapshot(pad({ buttons: [{ pressed: false, value: 0.5 }] })).buttons, book);
    trackButtons(takeSnapshot(pad({ buttons: [{ pressed: false, value: 0 }] })).buttons, book);
    expect([...book.completedSet]).toEqual([0]);
  });
});

describe("triggers", () => {
  function run(lt: number[]): boolean {
    const min: [number, number] = [1, 1];
    const max: [number, number] = [0, 0];
    for (const v of lt) trackTriggers(buttons(8, [], { 6: v, 7: v }), min, max);
    return triggerPassed({ min, max }, 0) && triggerPassed({ min, max }, 1);
  }
  it.each([
    { lt: [0, 0.9], want: true, why: "rest then full, no release needed" },
    { lt: [1, 0.08], want: true, why: "order does not matter" },
    { lt: [0.3, 1.0], want: false, why: "first seen at 0.3 never rested" },
    { lt: [0.3, 1.0, 0.08], want: true, why: "once at 0.08 it passes" },
    { lt: [0, 0.89], want: false, why: "0.89 is short of full" },
    { lt: [0.081, 1], want: false, why: "0.081 is not released" },
  ])("$lt → $want ($why)", ({ lt, want }) => expect(run(lt)).toBe(want));

  it("reads a missing trigger as 0", () => {
    const min: [number, number] = [1, 1];
    const max: [number, number] = [0, 0];
    trackTriggers(buttons(4), min, max);
    expect({ min, max }).toEqual({ min: [0, 0], max: [0, 0] });
  });
});

describe("centring", () => {
  const range = (n: number) => Array.from({ length: n }, (_, i) => i);
  it.each([
    { values: [], want: 0 },
    { values: [0.3], want: 0.3 },
    { values: range(20), want: 19 },
    { values: range(21), want: 19 },
    { values: range(100).reverse(), want: 95 },
  ])("percentileOf of $values.length values is $want", ({ values, want }) => {
    expect(percentileOf(values, 0.95)).toBe(want);
  });

  it("does not sort the caller's list", () => {
    const values = [3, 1, 2];
    percentileOf(values, 0.5);
    expect(values).toEqual([3, 1, 2]);
  });

  it.each<{ p95: number; want: Verdict }>([
    { p95: 0.08, want: "pass" },
    { p95: 0.0801, want: "warn" },
    { p95: 0.12, want: "warn" },
    { p95: 0.1201, want: "fail" },
    { p95: Math.hypot(0.05, 0.05), want: "pass" },
  ])("p95 $p95 is $want", ({ p95, want }) => {
    expect(centerDriftMetric(new Array(50).fill(p95)).verdict).toBe(want);
  });

  it("lets one spike among 100 still samples show only in max", () => {
    const radii = new Array(100).fill(0.01);
    radii[40] = 0.5;
    expect(centerDriftMetric(radii)).toEqual({ p95: 0.01, max: 0.5, verdict: "pass" });
    expect(centerDriftMetric([])).toEqual({ p95: 0, max: 0, verdict: "pass" });
  });
});

describe("range", () => {
  it.each([
    { x: 1, y: 0, want: 0 },
    { x: 0, y: 1, want: 2 },
    { x: -1, y: 0, want: 4 },
    { x: 0, y: -1, want: 6 },
    { x: 1, y: 1, want: 1 },
    { x: Math.cos((337.5 * Math.PI) / 180), y: Math.sin((337.5 * Math.PI) / 180), want: 0 },
    { x: Math.cos((337.4 * Math.PI) / 180), y: Math.sin((337.4 * Math.PI) / 180), want: 7 },
    { x: Math.cos((22.5 * Math.PI) / 180), y: Math.sin((22.5 * Math.PI) / 180), want: 1 },
    { x: Math.cos((22.4 * Math.PI) / 180), y: Math.sin((22.4 * Math.PI) / 180), want: 0 },
    { x: 1, y: -1e-12, want: 0 },
  ])("sectorOf($x, $y) is $want", ({ x, y, want }) => expect(sectorOf(x, y)).toBe(want));

  it.each([
    { r: 0.65, marked: 1 },
    { r: 0.6499, marked: 0 },
  ])("a radius of $r marks $marked octant", ({ r, marked }) => {
    const sampling = newRangeSampling(0);
    sampleRange(sampling, [r, 0, 0, -r]);
    expect(sampling.leftSectors.filter(Boolean)).toHaveLength(marked);
    expect(sampling.rightSectors[6]).toBe(marked === 1);
  });

  function flags(n: number) {
    return Array.from({ length: 8 }, (_, i) => i < n);
  }
  it.each<{ reach: number; sectors: number; want: Verdict }>([
    { reach: 0.85, sectors: 7, want: "pass" },
    { reach: 0.95, sectors: 6, want: "warn" },
    { reach: 0.8, sectors: 8, want: "warn" },
    { reach: 0.72, sectors: 5, want: "fail" },
    { reach: 0.719, sectors: 8, want: "fail" },
  ])("reach $reach with $sectors octants is $want", ({ reach, sectors, want }) => {
    // The right stick sits at base 2; the shortest excursion decides.
    const mins = [-1, -1, -1, -reach];
    const maxs = [1, 1, 1, 1];
    const result = rangeMetric(mins, maxs, 2, flags(sectors));
    expect(result).toMatchObject({ xMin: -1, xMax: 1, yMin: -reach, yMax: 1, minimumReach: reach, sectors, verdict: want });
  });

  it("fails a stick that never moved", () => {
    const sampling = newRangeSampling(0);
    for (let i = 0; i < 10; i++) sampleRange(sampling, [0, 0, 0, 0]);
    const result = rangeMetric(sampling.mins, sampling.maxs, 0, sampling.leftSectors);
    expect(result).toEqual({ xMin: 0, xMax: 0, yMin: 0, yMax: 0, sectors: 0, minimumReach: 0, verdict: "fail" });
  });
});

describe("verdicts", () => {
  const of = (v: Verdict) => ({ verdict: v });
  it.each<{ left: Verdict; right: Verdict; want: Verdict }>([
    { left: "pass", right: "pass", want: "pass" },
    { left: "warn", right: "pass", want: "warn" },
    { left: "warn", right: "fail", want: "fail" },
    { left: "pass", right: "fail", want: "fail" },
  ])("pair $left/$right is $want", ({ left, right, want }) => {
    expect(pairVerdict({ left: of(left), right: of(right) })).toBe(want);
  });
  it("has no pair verdict without a pair", () => expect(pairVerdict(null)).toBeNull());

  const done: OverallInputs = { requiredDone: 14, triggersPassed: 2, drift: "pass", range: "pass", vibration: "confirmed" };
  const none: OverallInputs = { requiredDone: 0, triggersPassed: 0, drift: null, range: null, vibration: null };
  it.each<{ name: string; inputs: OverallInputs; want: string }>([
    { name: "everything passed and confirmed", inputs: done, want: "pass" },
    { name: "one range at warn", inputs: { ...done, range: "warn" }, want: "warn" },
    { name: "centring fail with nothing else done", inputs: { ...none, drift: "fail" }, want: "fail" },
    { name: "range fail", inputs: { ...done, range: "fail" }, want: "fail" },
    { name: "vibration failed first", inputs: { ...none, vibration: "failed" }, want: "fail" },
    { name: "a button missing", inputs: { ...done, requiredDone: 13 }, want: "running" },
    { name: "a trigger missing", inputs: { ...done, triggersPassed: 1 }, want: "running" },
    { name: "no range yet", inputs: { ...done, range: null }, want: "running" },
    { name: "no confirmation yet", inputs: { ...done, vibration: null }, want: "running" },
    { name: "a warn while still running", inputs: { ...done, drift: "warn", vibration: null }, want: "running" },
  ])("$name → $want", ({ inputs, want }) => expect(overallVerdict(inputs)).toBe(want));

  it.each([
    ["pass", "合格"],
    ["warn", "建议复检"],
    ["fail", "异常"],
    ["running", "异常"],
  ])("verdictText(%s) is %s", (v, text) => expect(verdictText(v)).toBe(text));
});

describe("number formatting", () => {
  it.each([
    { v: 0.5, want: "0.500" },
    { v: 0.0625, want: "0.063" },
    { v: -0.0625, want: "-0.063" },
    { v: 1.0005, want: "1.000" }, // the double lies just below the tie
    { v: 0.0005, want: "0.001" }, // ...and this one just above
    { v: -0.0004, want: "-0.000" },
    { v: -0, want: "0.000" },
    { v: 2, want: "2.000" },
  ])("formatFixed3($v) is $want", ({ v, want }) => expect(formatFixed3(v)).toBe(want));

  it.each<{ args: [number, number?, number?]; want: number }>([
    { args: [1.5], want: 1 },
    { args: [-0.2], want: 0 },
    { args: [2, -1, 1], want: 1 },
    { args: [-3, -1, 1], want: -1 },
  ])("clamp($args) is $want", ({ args, want }) => expect(clamp(...args)).toBe(want));
});
