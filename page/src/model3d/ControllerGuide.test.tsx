// jsdom has no WebGL, so here the renderer cannot be made: the guide must still work.
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ControllerGuide } from "./ControllerGuide";
import { allowHeavyWork } from "../../test-support/timeLimits";

// Each test renders the whole guide.
allowHeavyWork();

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderGuide(completed: number[]) {
  // Keep jsdom's "not implemented" canvas notice out of the output.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  return render(<ControllerGuide snapshot={null} completed={completed} />);
}

test("without WebGL the error layer replaces the hint, and the guide still works", () => {
  const { container } = renderGuide([]);
  const error = container.querySelector(".controller-webgl-error");
  expect(error?.textContent).toMatch(/^3D 渲染不可用：.+/);
  expect(container.querySelector(".controller-webgl-hint")).toBeNull();
  expect(container.querySelector("canvas")).toBeNull();

  const front = screen.getByRole("button", { name: "正面按键" });
  const back = screen.getByRole("button", { name: "翻到背面" });
  expect([front.className, back.className]).toEqual(["active", ""]);
  fireEvent.click(back);
  expect([front.className, back.className]).toEqual(["", "active"]);
  fireEvent.click(front);
  expect([front.className, back.className]).toEqual(["active", ""]);
  expect(screen.getByRole("group", { name: "切换手柄视角" })).toBeTruthy();
  expect(screen.getByRole("group", { name: "可旋转的 Xbox 手柄三维模型" })).toBeTruthy();
});

test("the box names the next button and its place", () => {
  const { container, rerender } = renderGuide([]);
  const box = () => container.querySelector(".next-control")!;
  expect(box().className).toBe("next-control");
  expect(box().textContent).toBe("下一颗要按A右侧彩色键，看左侧闪烁位置；按下后再松开。");

  rerender(<ControllerGuide snapshot={null} completed={[0, 1, 2, 3, 16]} />);
  expect(box().querySelector("strong")?.textContent).toBe("LB");
  expect(box().textContent).toContain("左上方肩键，看左侧闪烁位置；按下后再松开。");

  rerender(<ControllerGuide snapshot={null} completed={[0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15]} />);
  expect(box().className).toBe("next-control done");
  expect([...box().children].map((line) => line.textContent)).toEqual([
    "标准按键",
    "全部完成",
    "14 个必测按键都收到了完整动作。",
  ]);
});
