import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createCanvasTexture, createGripBumpTexture, createLabelTexture } from "./textures";
import { installFakeCanvas2d, type FakeCanvas } from "../../test-support/fakeCanvas2d";

describe("textures", () => {
  let canvas: FakeCanvas;
  beforeEach(() => {
    canvas = installFakeCanvas2d();
  });
  afterEach(() => canvas.restore());

  test("label font sizes follow the text length", () => {
    const cases: [string, number][] = [
      ["A", 127],
      ["LB", 127],
      ["XBOX", 65],
      ["ABC", 65],
      ["ABCDE", 54],
    ];
    for (const [text, size] of cases) {
      const texture = createLabelTexture(text, "#e8ede9");
      const fill = canvas.drawnOn(texture.image).find((call) => call.name === "fillText");
      expect(fill?.font, text).toBe(`800 ${size}px Arial, sans-serif`);
      expect(fill?.args, text).toEqual([text, 96, 192 * 0.54]);
    }
  });

  test("canvas textures are 192 pixels, sRGB, anisotropy 4; the grip pattern 128 and repeating", () => {
    const texture = createCanvasTexture(() => undefined);
    expect([texture.image.width, texture.image.height]).toEqual([192, 192]);
    expect(texture.colorSpace).toBe("srgb");
    expect(texture.anisotropy).toBe(4);

    const grip = createGripBumpTexture();
    expect(grip.image.width).toBe(128);
    expect(grip.repeat.toArray()).toEqual([2.6, 4.8]);
    const dots = canvas.drawnOn(grip.image).filter((call) => call.name === "arc");
    expect(dots).toHaveLength(64);
    // Odd rows end on the right edge, so only half of that dot shows.
    expect(dots[15].args.slice(0, 3)).toEqual([128, 24, 3.2]);
  });

  test("a canvas without a 2D context is an error", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    expect(() => createCanvasTexture(() => undefined)).toThrow("Canvas 2D unavailable");
    expect(() => createGripBumpTexture()).toThrow("Canvas 2D unavailable");
  });
});
