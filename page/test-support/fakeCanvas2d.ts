// For tests only: jsdom gives canvases no 2D context, so this stands in for one and records
// what the texture builders draw. Imported by test files, never by the page.
import { vi } from "vitest";

export interface DrawCall {
  name: string;
  args: unknown[];
  font: string;
  fillStyle: unknown;
  lineWidth: number;
}

export interface FakeCanvas {
  drawnOn(canvas: unknown): DrawCall[];
  restore(): void;
}

export function installFakeCanvas2d(): FakeCanvas {
  const calls = new Map<unknown, DrawCall[]>();
  const spy = vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
    this: HTMLCanvasElement,
    kind: string,
  ) {
    if (kind !== "2d") return null;
    const log: DrawCall[] = [];
    calls.set(this, log);
    const state: Record<string | symbol, unknown> = { font: "", fillStyle: "", lineWidth: 1, canvas: this };
    const gradient = { addColorStop: () => undefined };
    return new Proxy(state, {
      get(target, name) {
        if (name in target) return target[name];
        return (...args: unknown[]) => {
          log.push({
            name: String(name),
            args,
            font: String(target.font),
            fillStyle: target.fillStyle,
            lineWidth: Number(target.lineWidth),
          });
          return gradient;
        };
      },
      set(target, name, value) {
        target[name] = value;
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
  } as typeof HTMLCanvasElement.prototype.getContext);
  return {
    drawnOn: (canvas) => calls.get(canvas) ?? [],
    restore: () => spy.mockRestore(),
  };
}
