import { describe, expect, test } from "vitest";
import { easeToward, glowTarget, nextPulse, nextRequiredButton, ringTarget, targetYaw } from "./motion";

describe("easeToward", () => {
  const cases: { current: number; target: number; rate: number; dt: number; want: number }[] = [
    { current: 3, target: 7, rate: 8.5, dt: 0, want: 3 },
    { current: 0, target: 1, rate: 2, dt: Math.LN2 / 2, want: 0.5 },
    { current: 1, target: -1, rate: 10, dt: 1e3, want: -1 },
    // The shares that the 0.05 s cap allows in one frame.
    { current: 0, target: 1, rate: 8.5, dt: 0.05, want: 0.346 },
    { current: 0, target: 1, rate: 22, dt: 0.05, want: 0.667 },
    { current: 0, target: 1, rate: 14, dt: 1 / 60, want: 0.208 },
  ];
  test.each(cases)("from $current toward $target at rate $rate over $dt s", ({ current, target, rate, dt, want }) => {
    expect(easeToward(current, target, rate, dt)).toBeCloseTo(want, 3);
  });

  test("two half frames reach the same place as one whole frame", () => {
    const half = easeToward(easeToward(0.2, 3, 16, 0.01), 3, 16, 0.01);
    expect(half).toBeCloseTo(easeToward(0.2, 3, 16, 0.02), 12);
  });
});

describe("next button", () => {
  const order = [0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15];

  test("follows the table order after each completion and is none after all fourteen", () => {
    const completed: number[] = [];
    for (const index of order) {
      expect(nextRequiredButton(completed)?.index, `after [${completed}]`).toBe(index);
      completed.push(index);
    }
    expect(nextRequiredButton(completed)).toBeNull();
  });

  test("skips finished buttons in any order; the Xbox and share buttons are never next", () => {
    expect(nextRequiredButton([])).toMatchObject({ index: 0, label: "A", group: "右侧彩色键" });
    expect(nextRequiredButton([1, 0, 16, 17])?.index).toBe(2);
    expect(nextRequiredButton([...order].reverse().slice(0, 13))).toMatchObject({ index: 0 });
    expect(nextRequiredButton([...order, 16, 17])).toBeNull();
    expect(nextRequiredButton(order.filter((i) => i !== 9))).toMatchObject({ index: 9, label: "菜单键" });
  });
});

describe("frame targets", () => {
  test("pressed before done before next", () => {
    const t = 0.4;
    const cases = [
      { pressed: true, done: true, next: true, glow: 0.28, ring: 0.95 },
      { pressed: true, done: false, next: false, glow: 0.28, ring: 0.95 },
      { pressed: false, done: true, next: true, glow: 0.08, ring: 0.52 },
      { pressed: false, done: false, next: true, glow: nextPulse(t) * 0.18, ring: nextPulse(t) },
      { pressed: false, done: false, next: false, glow: 0, ring: 0 },
    ];
    for (const { glow, ring, ...state } of cases) {
      expect(glowTarget(state, t), JSON.stringify(state)).toBe(glow);
      expect(ringTarget(state, t), JSON.stringify(state)).toBe(ring);
    }
  });

  test("the pulse swings between 0.18 and 0.44 once in 2π / 5.2 s", () => {
    const period = (2 * Math.PI) / 5.2;
    expect(nextPulse(period / 4)).toBeCloseTo(0.44, 9);
    expect(nextPulse((3 * period) / 4)).toBeCloseTo(0.18, 9);
    expect(nextPulse(0.3 + period)).toBeCloseTo(nextPulse(0.3), 9);
    expect(nextPulse(period / 4) * 0.18).toBeCloseTo(0.0792, 9);
  });

  test("the back turns the model to π + 0.2, the front to -0.2", () => {
    expect(targetYaw("back")).toBeCloseTo(Math.PI + 0.2, 12);
    expect(targetYaw("front")).toBe(-0.2);
  });
});
