// The functional check in Debian's Chromium against the built page: a scripted gamepad, a
// stubbed shell bridge and an animation-frame clock that the test steps by hand, so the 3 s
// and 8 s tests take a handful of frames (every frame also draws the 3D guide in software).
import { afterEach, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openSession, shotPath, type Session } from "./harness";
import type { DetectedController } from "../src/identity/types";
import { installFakePad, installFrameClock, type FakePadWindow, type FrameClockWindow } from "../test-support/fakePad";
import { refuseWebgl } from "../test-support/pageStubs";
import { detectedController } from "../test-support/records";

type VibrationAnswer = "played" | "reject" | "unplayed";

// Runs in the page before its scripts, after the fake pad and the frame clock are in place.
function installFakes({ scan }: { scan: DetectedController[] }) {
  const w = window as unknown as Record<string, unknown>;
  w.__vibration = "played";
  w.__calls = [];
  let release: (() => void) | null = null;
  w.__finishVibration = () => release?.();
  w.__TESSALY_SHELL__ = {
    invoke(command: string) {
      (w.__calls as string[]).push(command);
      if (command === "scan_controllers") return Promise.resolve(scan);
      if (command === "lookup_warranty") return Promise.reject("保修服务暂时不可用");
      if (command === "test_controller_vibration") {
        // The native run takes about 1.2 s; here it answers when the test says so.
        return new Promise((ok, fail) => {
          release = () => {
            release = null;
            if (w.__vibration === "reject") fail("Windows XInput 没有检测到可震动的手柄");
            else if (w.__vibration === "unplayed") ok({ status: "skipped" });
            else
              ok({
                status: "played",
                method: "windows_xinput",
                message: "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。",
              });
          };
        });
      }
      return Promise.reject(`unknown command ${command}`);
    },
  };
}

let session: Session | undefined;
afterEach(async () => {
  await session?.close();
  session = undefined;
});

type PadWindow = FakePadWindow &
  FrameClockWindow & {
    __finishVibration(): void;
    __vibration: VibrationAnswer;
    __calls: string[];
  };

async function open(width: number, webgl: boolean): Promise<Page> {
  const scan = [detectedController("3039563432373130", { model: "Xbox 无线控制器", platform: "windows" })];
  const fakes = `(${installFakes})(${JSON.stringify({ scan })})`;
  const init = [installFakePad, installFrameClock, ...(webgl ? [] : [refuseWebgl]), fakes];
  session = await openSession({ width, height: 900, init, webgl });
  const { page } = session;
  await page.goto(session.url);
  await press(page, "按键与摇杆");
  return page;
}

const panel = (page: Page) => page.locator(".diagnostics-shell");

// A click without Playwright's wait for a stable layout: that wait spans real compositor
// frames, and with the 3D guide drawing in software each of those takes seconds.
async function press(page: Page, name: string) {
  const target = page.getByRole("button", { name, exact: true });
  expect(await target.isEnabled()).toBe(true);
  await target.dispatchEvent("click");
}

async function expectText(page: Page, selector: string, want: string | RegExp) {
  const read = () => panel(page).locator(selector).first().innerText();
  if (typeof want === "string") await expect.poll(read, { timeout: 15_000 }).toBe(want);
  else await expect.poll(read, { timeout: 15_000 }).toMatch(want);
}

// One animation frame, dt milliseconds after the last.
async function frame(page: Page, dt = 40) {
  await page.evaluate((d) => (window as unknown as PadWindow).__frame(d), dt);
}

async function setButton(page: Page, index: number, value: number) {
  await page.evaluate(
    ([i, v]) => {
      (window as unknown as PadWindow).__pad.buttons[i] = { pressed: v >= 0.5, value: v };
    },
    [index, value],
  );
  await frame(page);
}

async function setAxes(page: Page, axes: number[]) {
  await page.evaluate((a) => {
    (window as unknown as PadWindow).__pad.axes = a;
  }, axes);
}

async function startAndWaitForPad(page: Page) {
  await press(page, "开始验机");
  await frame(page);
  await expectText(page, ".diagnostics-status strong", "输入通道已连接");
}

async function runCentring(page: Page) {
  await setAxes(page, [0.02, -0.01, 0.01, 0.03]);
  await press(page, "开始测回中");
  await expectText(page, ".center-test-row button", "采样中");
  await frame(page, 1000);
  await expectText(page, ".center-test-row small", /^双手离开摇杆，剩余 [12]\.\d 秒$/);
  await frame(page, 1000);
  await frame(page, 1000);
  await expectText(page, ".center-test-row button", "重新测回中");
  expect(await panel(page).locator(".metric-results > div.pass").count()).toBe(2);
}

async function runRange(page: Page) {
  await press(page, "开始 8 秒量程测试");
  await expectText(page, ".range-card .wide-action", "正在采样，剩余 8.0 秒");
  // A full turn of both sticks in 30° steps, through all four end points, in 6 s.
  for (let k = 0; k < 12; k++) {
    const a = (k * Math.PI) / 6;
    await setAxes(page, [Math.cos(a), Math.sin(a), Math.cos(-a), Math.sin(-a)]);
    await frame(page, 500);
  }
  await expectText(page, ".range-card .wide-action", /^正在采样，剩余 2\.0 秒$/);
  await setAxes(page, [0, 0, 0, 0]);
  await frame(page, 1000);
  await frame(page, 1000);
  await expectText(page, ".range-card .diagnostic-heading strong", "合格");
  await expectText(page, ".range-results small", "最短方向 1.000 · 覆盖 8/8 方位");
}

async function vibrate(page: Page) {
  await press(page, "播放左右马达测试震动");
  await expectText(page, ".vibration-card .wide-action", "正在测试左右马达…");
  expect(await page.getByRole("button", { name: "正在测试左右马达…" }).isDisabled()).toBe(true);
  await page.evaluate(() => (window as unknown as PadWindow).__finishVibration());
}

// The 3D guide draws in software here, so this one is given room on a slow machine.
test("a full check reaches 全部合格, with screenshots at 1040 and 800 px", { timeout: 360_000 }, async () => {
  const page = await open(1040, true);
  await startAndWaitForPad(page);
  // The identity tab's scan reaches the check's banner.
  await expectText(page, ".overall-result small", "Xbox 无线控制器 · 序列号尾号 3130");

  for (const index of [0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16]) {
    await setButton(page, index, 1);
    await setButton(page, index, 0);
  }
  await expectText(page, ".buttons-card .diagnostic-heading strong", "14/14");
  expect(await panel(page).locator(".button-test.complete").count()).toBe(15);

  // Both triggers rested at 0 from the start, so reaching full is enough; half-way is not.
  await setButton(page, 6, 0.4);
  await setButton(page, 7, 1);
  await expectText(page, ".triggers-card .diagnostic-heading strong", "1/2");
  await setButton(page, 6, 1);
  await setButton(page, 6, 0);
  await setButton(page, 7, 0);
  await expectText(page, ".triggers-card .diagnostic-heading strong", "2/2");

  await runCentring(page);
  await runRange(page);

  await vibrate(page);
  await expectText(page, ".vibration-card .inline-info", "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。");
  await expectText(page, ".overall-result strong", "检测进行中");
  await press(page, "我感到震动，正常");

  await expectText(page, ".overall-result strong", "全部合格");
  expect(await panel(page).locator(".overall-result").getAttribute("class")).toBe("overall-result pass");
  await expectText(page, ".vibration-card .diagnostic-heading strong", "正常");
  const calls = await page.evaluate(() => (window as unknown as PadWindow).__calls);
  expect(calls.filter((c) => c === "test_controller_vibration")).toHaveLength(1);

  // For the shots: A held (its pressed look) and the left stick off centre.
  await page.evaluate(() => {
    (window as unknown as PadWindow).__pad.buttons[0] = { pressed: true, value: 1 };
  });
  await setAxes(page, [0.6, -0.4, 0, 0.05]);
  await frame(page);
  await frame(page);
  await expectText(page, ".stick-readout > span", "X 0.600 · Y -0.400");
  await page.screenshot({ path: shotPath("diagnostics-1040.png"), fullPage: true, timeout: 120_000 });
  await page.setViewportSize({ width: 800, height: 900 });
  // The guide redraws after its resize observer has seen the new width.
  for (let i = 0; i < 4; i++) {
    await page.waitForTimeout(100);
    await frame(page);
  }
  expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(800);
  await page.screenshot({ path: shotPath("diagnostics-800.png"), fullPage: true, timeout: 120_000 });
});

test("a refused vibration command shows its text as a warning, and no actuator means no channel", async () => {
  const page = await open(1040, false);
  await startAndWaitForPad(page);
  await page.evaluate(() => ((window as unknown as PadWindow).__vibration = "reject"));
  await vibrate(page);
  await expectText(page, ".vibration-card .inline-warning", "Windows XInput 没有检测到可震动的手柄");
  expect(await page.getByRole("button", { name: "没有震动或声音异常" }).count()).toBe(1);

  // The command did not play and this pad, like WebKitGTK's, has no vibrationActuator.
  await page.evaluate(() => ((window as unknown as PadWindow).__vibration = "unplayed"));
  await vibrate(page);
  await expectText(page, ".vibration-card .inline-warning", "当前系统没有提供可用的震动输出通道。");
  await press(page, "没有震动或声音异常");
  await expectText(page, ".overall-result strong", "发现功能异常");
  await expectText(page, ".vibration-card .diagnostic-heading strong", "异常");
});
