import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DiagnosticsPanel } from "./DiagnosticsPanel";
import { REQUIRED_BUTTONS, type GamepadSnapshot } from "./measurements";
import {
  installFakePad,
  installFrameClock,
  type FakePad,
  type FakePadKit,
  type FakePadWindow,
  type FrameClockWindow,
} from "../../test-support/fakePad";
import { HEAVY_WORK_MS } from "../../test-support/timeLimits";

// The 3D guide has tests of its own and needs WebGL; here it only shows what it was handed.
vi.mock("../model3d/ControllerGuide", () => ({
  ControllerGuide: ({ snapshot, completed }: { snapshot: GamepadSnapshot | null; completed: number[] }) => (
    <div className="controller-guide" data-pad={snapshot ? snapshot.id : ""} data-completed={completed.join(",")} />
  ),
}));

// Animation frames and performance.now() on one clock that only the test moves.
const clock = {
  frame(dt = 16) {
    act(() => (window as unknown as FrameClockWindow).__frame(dt));
  },
  frames(count: number, dt = 16, each?: (i: number) => void) {
    for (let i = 0; i < count; i++) {
      each?.(i);
      clock.frame(dt);
    }
  },
  // Runs frames until the clock has moved by at least `ms`; coarse frames keep a long test
  // short, and every frame still publishes.
  run(ms: number, dt = 40, each?: (i: number) => void) {
    clock.frames(Math.ceil(ms / dt), dt, each);
  },
};

// What navigator.getGamepads hands out; tests mutate the pads between frames as a player would.
const setPads = (list: (FakePad | null)[]) => ((window as unknown as FakePadWindow).__pads = list);
let makePad: FakePadKit["newPad"];
const bridge = { invoke: vi.fn<(command: string, args: unknown) => Promise<unknown>>() };

beforeEach(() => {
  installFrameClock();
  makePad = installFakePad().newPad;
  setPads([]);
  bridge.invoke.mockReset();
  window.__TESSALY_SHELL__ = bridge;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete window.__TESSALY_SHELL__;
});

const $ = (selector: string) => document.querySelector(selector);
const textOf = (selector: string) => $(selector)?.textContent ?? null;
const word = (card: string) => textOf(`.${card} .diagnostic-heading strong`);
const button = (name: string | RegExp) => screen.getByRole("button", { name });

function tap(pad: FakePad, index: number) {
  pad.buttons[index] = { pressed: true, value: 1 };
  clock.frame();
  pad.buttons[index] = { pressed: false, value: 0 };
  clock.frame();
}

function pressEveryButton(pad: FakePad) {
  for (const row of REQUIRED_BUTTONS) tap(pad, row.index);
}

function pullTriggers(pad: FakePad) {
  pad.buttons[6] = { pressed: true, value: 1 };
  pad.buttons[7] = { pressed: true, value: 1 };
  clock.frame();
  pad.buttons[6] = { pressed: false, value: 0 };
  pad.buttons[7] = { pressed: false, value: 0 };
  clock.frame();
}

function runCentring(pad: FakePad, rest: [number, number, number, number] = [0.05, 0.05, -0.02, 0.01]) {
  pad.axes = [...rest];
  fireEvent.click(button(/测回中/));
  clock.run(3000);
  clock.frame();
}

function runRange(pad: FakePad) {
  fireEvent.click(button(/量程测试|重新测量程/));
  clock.run(8000, 40, (i) => {
    const a = (i / 40) * 2 * Math.PI;
    pad.axes = [Math.cos(a), Math.sin(a), Math.cos(-a), Math.sin(-a)];
  });
  clock.frame();
}

async function vibrate() {
  await act(async () => {
    fireEvent.click(button(/马达/));
  });
}

function startWithPad(pad = makePad()) {
  const view = render(<DiagnosticsPanel usbConnected={false} controllerName="Xbox 无线控制器" serial="3039563432373130" />);
  fireEvent.click(button("开始验机"));
  setPads([pad]);
  clock.frame();
  return { view, pad };
}

// Each test renders the whole panel through hundreds of frames. The whole check takes 6 s on
// an idle 8-core machine and up to 51 s at load 47 there.
describe("DiagnosticsPanel", { timeout: HEAVY_WORK_MS }, () => {
  it("runs a whole check from 尚未开始 to 全部合格", { timeout: 4 * HEAVY_WORK_MS }, async () => {
    const view = render(<DiagnosticsPanel usbConnected={false} controllerName="Xbox 无线控制器" serial="3039563432373130" />);
    expect(textOf(".diagnostics-status strong")).toBe("尚未开始");
    expect(textOf(".diagnostics-status p")).toBe("点击开始后，再按一下手柄 A 键唤醒输入通道。");
    expect($(".overall-result")).toBeNull();
    expect($(".diagnostics-notice")).toBeNull();

    fireEvent.click(button("开始验机"));
    expect(textOf(".diagnostics-status p")).toBe("正在等待输入通道，请按一下手柄 A 键。");
    clock.frame();
    expect(textOf(".diagnostics-status strong")).toBe("等待手柄输入");
    expect(textOf(".diagnostics-status p")).toBe("请用数据线连接手柄，然后按一下 A 键。");
    expect(button("重新检测").className).toBe("secondary");
    expect(word("analog-card")).toBe("等待");
    expect((button("开始测回中") as HTMLButtonElement).disabled).toBe(true);

    view.rerender(<DiagnosticsPanel usbConnected controllerName="Xbox 无线控制器" serial="3039563432373130" />);
    clock.frame();
    expect(textOf(".diagnostics-status p")).toBe("USB 序列号已经识别，但输入通道尚未出现。请按一下 A 键。");

    const pad = makePad();
    setPads([null, pad]);
    pad.index = 1;
    clock.frame();
    expect($(".diagnostics-status")?.className).toBe("diagnostics-status ready");
    expect(textOf(".diagnostics-status strong")).toBe("输入通道已连接");
    expect(textOf(".diagnostics-status p")).toBe("输入通道已连接，按下面的项目逐项操作。");
    expect(textOf(".diagnostics-status small")).toBe(`${pad.id} · standard`);
    expect(textOf(".overall-result small")).toBe("Xbox 无线控制器 · 序列号尾号 3130");
    expect(document.querySelectorAll(".button-test")).toHaveLength(15);

    pressEveryButton(pad);
    expect(word("buttons-card")).toBe("14/14");
    expect($(".buttons-card .controller-guide")?.getAttribute("data-completed")).toBe("0,1,2,3,4,5,8,9,10,11,12,13,14,15");
    expect($(".buttons-card .controller-guide")?.getAttribute("data-pad")).toBe(pad.id);
    pullTriggers(pad);
    expect(word("triggers-card")).toBe("2/2");
    expect(document.querySelectorAll(".trigger-row em.pass")).toHaveLength(2);

    fireEvent.click(button("开始测回中"));
    expect(button("采样中")).toBeTruthy();
    expect(textOf(".center-test-row small")).toBe("双手离开摇杆，剩余 3.0 秒");
    expect((button("开始 8 秒量程测试") as HTMLButtonElement).disabled).toBe(true);
    expect(textOf(".result-metrics div:nth-child(3) strong")).toBe("0");
    pad.axes = [0.05, 0.05, 0, 0];
    clock.run(1000);
    expect(textOf(".center-test-row small")).toMatch(/^双手离开摇杆，剩余 (2\.0|1\.9) 秒$/);
    clock.run(2100);
    expect(button("重新测回中")).toBeTruthy();
    expect([...document.querySelectorAll(".metric-results > div")].map((d) => d.className)).toEqual(["pass", "pass"]);
    expect(textOf(".metric-results > div small")).toBe("95% 位移 0.071 · 最大 0.071");

    runRange(pad);
    expect(word("range-card")).toBe("合格");
    expect($(".range-card .diagnostic-heading strong")?.className).toBe("pass");
    expect(textOf(".range-results > div small")).toBe("最短方向 1.000 · 覆盖 8/8 方位");
    expect(button("重新测量程")).toBeTruthy();
    expect(textOf(".overall-result strong")).toBe("检测进行中");

    let played!: (value: unknown) => void;
    bridge.invoke.mockReturnValue(new Promise((ok) => (played = ok)));
    await vibrate();
    expect(bridge.invoke).toHaveBeenCalledWith("test_controller_vibration", {}, undefined);
    expect((button("正在测试左右马达…") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => played({ status: "played", method: "windows_xinput", message: "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。" }));
    expect(textOf(".vibration-card .inline-info")).toBe("已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。");
    fireEvent.click(button("我感到震动，正常"));
    expect(word("vibration-card")).toBe("正常");
    expect(button("我感到震动，正常").className).toBe("selected good");
    expect($(".overall-result")?.className).toBe("overall-result pass");
    expect(textOf(".overall-result strong")).toBe("全部合格");
    expect([...document.querySelectorAll(".result-metrics strong")].map((s) => s.textContent)).toEqual(["14", "2", "1", "1", "1"]);
  });

  it("fails the check at once on a centring fail", () => {
    const { pad } = startWithPad();
    runCentring(pad, [0.3, 0, 0, 0]);
    expect($(".metric-results > div")?.className).toBe("fail");
    expect(textOf(".overall-result strong")).toBe("发现功能异常");
    expect(word("buttons-card")).toBe("0/14");
  });

  it("marks a stick at warn as 有项目建议复检 once the rest is done", async () => {
    const { pad } = startWithPad();
    pressEveryButton(pad);
    pullTriggers(pad);
    runCentring(pad, [0.1, 0, 0, 0]);
    runRange(pad);
    bridge.invoke.mockResolvedValue({ status: "played", message: "ok" });
    await vibrate();
    fireEvent.click(button("我感到震动，正常"));
    expect(textOf(".overall-result strong")).toBe("有项目建议复检");
    // The user can change the answer; a failed vibration fails the check.
    fireEvent.click(button("没有震动或声音异常"));
    expect(textOf(".overall-result strong")).toBe("发现功能异常");
    expect(word("vibration-card")).toBe("异常");
    expect(textOf(".result-metrics div:nth-child(5) strong")).toBe("0");
  });

  it("keeps a timed test across a lost pad and ends it at the first frame back", () => {
    const { pad } = startWithPad();
    tap(pad, 0);
    fireEvent.click(button("开始测回中"));
    clock.run(1000);
    setPads([]);
    clock.run(3000);
    expect(textOf(".diagnostics-status strong")).toBe("等待手柄输入");
    expect(textOf(".center-test-row small")).toMatch(/^双手离开摇杆，剩余 [12]\.\d 秒$/);
    expect($(".metric-results")).toBeNull();
    expect((button("采样中") as HTMLButtonElement).disabled).toBe(true);
    setPads([pad]);
    clock.frame();
    expect($(".metric-results")).not.toBeNull();
    expect(word("buttons-card")).toBe("1/14");
  });

  it("resets everything when a different pad takes over, but not after a gap", async () => {
    const { pad } = startWithPad();
    tap(pad, 0);
    tap(pad, 1);
    bridge.invoke.mockResolvedValue({ status: "played", message: "ok" });
    await vibrate();
    fireEvent.click(button("我感到震动，正常"));
    expect(word("buttons-card")).toBe("2/14");

    // A gap, then another pad: adopted without a reset.
    setPads([]);
    clock.frame();
    const other = makePad({ id: "Other Xbox pad" });
    setPads([other]);
    clock.frame();
    expect(word("buttons-card")).toBe("2/14");
    expect(word("vibration-card")).toBe("正常");

    // The adopted pad replaced in the same frame: every result goes.
    tap(other, 3);
    setPads([makePad({ id: "Third Xbox pad" })]);
    clock.frame();
    expect(word("buttons-card")).toBe("0/14");
    expect(word("vibration-card")).toBe("待确认");
    expect($(".confirm-actions")).toBeNull();
    clock.frame();
    expect(textOf(".diagnostics-status small")).toBe("Third Xbox pad · standard");
  });

  it("counts buttons at frame rate and republishes the display at most every 32 ms", () => {
    const { pad } = startWithPad();
    clock.frame(40);
    pad.buttons[2] = { pressed: true, value: 1 };
    clock.frame(10);
    expect($(".button-test:nth-child(3)")?.classList.contains("pressed")).toBe(false);
    pad.buttons[2] = { pressed: false, value: 0 };
    clock.frame(10);
    // The press never reached the display, but its completion did.
    expect($(".button-test:nth-child(3)")?.className).toBe("button-test complete");
    expect(textOf(".button-test:nth-child(3) .complete-mark")).toBe("✓");
    pad.buttons[3] = { pressed: true, value: 1 };
    clock.frame(12);
    expect($(".button-test:nth-child(4)")?.classList.contains("pressed")).toBe(true);
  });

  it("replaces the loop when usbConnected changes, keeping one frame request", () => {
    const { view, pad } = startWithPad();
    tap(pad, 0);
    view.rerender(<DiagnosticsPanel usbConnected />);
    expect((window as unknown as FrameClockWindow).__pendingFrames()).toBe(1);
    tap(pad, 1);
    expect(word("buttons-card")).toBe("2/14");
  });

  it("warns about a non-standard mapping and shows 原始映射", () => {
    startWithPad(makePad({ id: "Generic HID", mapping: "" }));
    expect(textOf(".diagnostics-status p")).toBe("手柄未采用标准映射，按键名称可能与实际位置不一致。");
    expect(textOf(".diagnostics-status small")).toBe("Generic HID · 原始映射");
  });

  it("shows the share row and counts the Xbox tile without changing 按键", () => {
    const pad = makePad({ buttons: Array.from({ length: 18 }, () => ({ pressed: false, value: 0 })) });
    startWithPad(pad);
    expect(document.querySelectorAll(".button-test")).toHaveLength(16);
    expect(document.querySelectorAll(".button-test.optional")).toHaveLength(2);
    tap(pad, 16);
    expect($(".button-test:nth-child(15)")?.className).toBe("button-test complete optional");
    expect(textOf(".button-test:nth-child(16) small")).toBe("扩展键 · 可选");
    expect(word("buttons-card")).toBe("0/14");
  });

  it("names a plain Xbox 手柄 without model and serial", () => {
    render(<DiagnosticsPanel usbConnected={false} />);
    fireEvent.click(button("开始验机"));
    expect(textOf(".overall-result small")).toBe("Xbox 手柄");
  });

  describe("vibration", () => {
    const params = { duration: 900, startDelay: 0, strongMagnitude: 1, weakMagnitude: 0.65 };
    const cases: {
      name: string;
      command: () => Promise<unknown>;
      actuator?: FakePad["vibrationActuator"];
      text: string;
      className: string;
      effect: boolean;
    }[] = [
      {
        name: "falls back to the pad's actuator when the command did not play",
        command: () => Promise.resolve({ status: "skipped" }),
        actuator: { playEffect: vi.fn(() => Promise.resolve("complete")) },
        text: "系统已接受震动命令，请以实际体感确认，不能只看接口返回值。",
        className: "inline-info",
        effect: true,
      },
      {
        name: "reports no channel without an actuator",
        command: () => Promise.resolve(null),
        text: "当前系统没有提供可用的震动输出通道。",
        className: "inline-warning",
        effect: false,
      },
      {
        name: "reports no channel for an actuator without playEffect",
        command: () => Promise.resolve({ status: "other" }),
        actuator: {},
        text: "当前系统没有提供可用的震动输出通道。",
        className: "inline-warning",
        effect: false,
      },
      {
        name: "shows a rejected command's text and does not try the actuator",
        command: () => Promise.reject("Windows XInput 没有检测到可震动的手柄"),
        actuator: { playEffect: vi.fn(() => Promise.resolve("complete")) },
        text: "Windows XInput 没有检测到可震动的手柄",
        className: "inline-warning",
        effect: false,
      },
      {
        name: "shows a rejected effect's text",
        command: () => Promise.resolve({ status: "nope" }),
        actuator: { playEffect: vi.fn(() => Promise.reject(new DOMException("effect refused", "NotSupportedError"))) },
        text: "NotSupportedError: effect refused",
        className: "inline-warning",
        effect: true,
      },
    ];
    it.each(cases)("$name", async ({ command, actuator, text, className, effect }) => {
      const pad = makePad({ vibrationActuator: actuator });
      startWithPad(pad);
      bridge.invoke.mockImplementation(command);
      await vibrate();
      expect(textOf(`.vibration-card .${className}`)).toBe(text);
      if (actuator?.playEffect) {
        if (effect) expect(actuator.playEffect).toHaveBeenCalledWith("dual-rumble", params);
        else expect(actuator.playEffect).not.toHaveBeenCalled();
      }
      // The confirmation is offered whatever the channel said.
      expect(button("我感到震动，正常")).toBeTruthy();
      expect(button("没有震动或声音异常")).toBeTruthy();
    });

    it("applies a late outcome after a reset in between", async () => {
      startWithPad();
      let played!: (value: unknown) => void;
      bridge.invoke.mockReturnValue(new Promise((ok) => (played = ok)));
      await vibrate();
      fireEvent.click(button("重新检测"));
      await act(async () => played({ status: "played", message: "已驱动" }));
      expect(textOf(".vibration-card .inline-info")).toBe("已驱动");
      expect(button("我感到震动，正常").className).toBe("");
    });

    it("is disabled without a pad", () => {
      render(<DiagnosticsPanel usbConnected={false} />);
      fireEvent.click(button("开始验机"));
      clock.frame();
      expect((button("播放左右马达测试震动") as HTMLButtonElement).disabled).toBe(true);
    });
  });
});
