import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ControlGlyph } from "./ControlGlyph";
import { BUTTON_TESTS, SHARE_BUTTON } from "./measurements";
import { StickReadout } from "./StickReadout";

afterEach(cleanup);

describe("StickReadout", () => {
  it.each([
    { x: 1, y: 1, shift: "translate(43px, 43px)", away: true, figures: "X 1.000 · Y 1.000" },
    { x: 0.1, y: 0.05, shift: "translate(4.3px, 2.15px)", away: false, figures: "X 0.100 · Y 0.050" },
    { x: 2, y: 0, shift: "translate(43px, 0px)", away: true, figures: "X 2.000 · Y 0.000" },
    { x: -0.5, y: -0.25, shift: "translate(-21.5px, -10.75px)", away: true, figures: "X -0.500 · Y -0.250" },
  ])("($x, $y) sits at $shift", ({ x, y, shift, away, figures }) => {
    const { container } = render(<StickReadout label="左摇杆" x={x} y={y} />);
    const dot = container.querySelector<HTMLElement>(".stick-dot")!;
    expect(dot.style.transform).toBe(shift);
    expect(dot.classList.contains("away")).toBe(away);
    expect(container.querySelector(".stick-readout > span")?.textContent).toBe(figures);
    expect(container.querySelector(".stick-plot")?.getAttribute("aria-label")).toBe(
      `左摇杆 ${figures.replace(" ·", "")}`,
    );
  });
});

describe("ControlGlyph", () => {
  const expected: Record<number, { classes: string; text?: string; rotate?: number }> = {
    0: { classes: "control-glyph face face-a", text: "A" },
    3: { classes: "control-glyph face face-y", text: "Y" },
    4: { classes: "control-glyph shoulder", text: "LB" },
    8: { classes: "control-glyph line-icon" },
    9: { classes: "control-glyph line-icon" },
    10: { classes: "control-glyph stick-press", text: "L" },
    11: { classes: "control-glyph stick-press", text: "R" },
    12: { classes: "control-glyph arrow-icon", rotate: 0 },
    13: { classes: "control-glyph arrow-icon", rotate: 180 },
    14: { classes: "control-glyph arrow-icon", rotate: 270 },
    15: { classes: "control-glyph arrow-icon", rotate: 90 },
    16: { classes: "control-glyph xbox-glyph", text: "X" },
    17: { classes: "control-glyph line-icon" },
  };
  it.each(Object.entries(expected))("button %s", (index, want) => {
    const row = [...BUTTON_TESTS, SHARE_BUTTON].find((r) => r.index === Number(index))!;
    const { container } = render(<ControlGlyph button={row} />);
    const glyph = container.firstElementChild!;
    expect(glyph.getAttribute("class")).toBe(want.classes);
    if (want.text) expect(glyph.textContent).toBe(want.text);
    else {
      expect(glyph.getAttribute("viewBox")).toBe("0 0 24 24");
      expect(glyph.getAttribute("aria-hidden")).toBe("true");
    }
    if (want.rotate !== undefined) {
      expect((glyph as SVGElement).style.transform).toBe(`rotate(${want.rotate}deg)`);
    }
  });

  it("draws the view button as two offset rectangles", () => {
    const { container } = render(<ControlGlyph button={BUTTON_TESTS[6]} />);
    const rects = [...container.querySelectorAll("rect")].map((r) =>
      ["x", "y", "width", "height", "rx"].map((a) => r.getAttribute(a)).join(" "),
    );
    expect(rects).toEqual(["4 7 11 9 1.5", "9 4 11 9 1.5"]);
  });
});
