import { render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import { describe, expect, test, vi } from "vitest";
import { AppShell } from "./AppShell";
import { FONT_STYLESHEET } from "./fonts";
import { detectedController as pad, warrantyRecord as lookup } from "../test-support/records";
import {
  advance, click, diagnosticsInputs, identityCard, lastLookup, lastScan, lookups, pill, refuse,
  scans, settle, startWith, steps, stubShellPerTest, warranty,
} from "../test-support/shellCalls";
import { allowHeavyWork } from "../test-support/timeLimits";

// The functional-check tab is someone else's; here only the inputs it gets matter.
vi.mock("./diagnostics/DiagnosticsPanel", () => import("../test-support/diagnosticsPanelStub"));

stubShellPerTest();
// Each test renders the whole frame.
allowHeavyWork();

describe("scan states and the connection pill", () => {
  test("starts scanning on the identity tab, then shows the empty state", async () => {
    render(<AppShell />);
    expect(screen.getByRole("button", { name: "身份与保修" }).className).toBe("active");
    expect(screen.getByRole("button", { name: "按键与摇杆" }).className).toBe("");
    expect(pill().className).toBe("connection-pill scanning");
    expect(pill().textContent).toBe("等待手柄");
    expect(scans()).toHaveLength(1);
    expect(scans()[0].args).toEqual({});

    await settle(scans()[0], []);
    expect(pill().className).toBe("connection-pill empty");
    expect(pill().textContent).toBe("等待手柄");
    expect(within(identityCard()).getByRole("heading").textContent).toBe("未检测到 Xbox 手柄");
    expect(identityCard().textContent).toContain("请用可传输数据的 USB 线连接手柄，不要只用充电线。");
    expect(within(warranty()).getByText("连接手柄后自动查询").className).toBe("warranty-placeholder");
    expect(steps()).toEqual(["step active", "step", "step"]);
    expect(document.querySelector(".cable")?.className).toBe("cable");
    expect(lookups()).toHaveLength(0);
  });

  test("a listed controller connects: pill count, identity, steps and one lookup", async () => {
    await startWith([pad("3039E0F1A2B4"), pad("7F00112233AB")]);
    expect(pill().className).toBe("connection-pill connected");
    expect(pill().textContent).toBe("已连接 2 台");
    expect(identityCard().querySelector(".serial-box strong")?.textContent).toBe("3039E0F1A2B4");
    expect(identityCard().querySelector(".verified-badge")?.textContent).toBe("主板上报");
    const meta = [...identityCard().querySelectorAll(".device-meta > div")].map((d) => d.textContent);
    expect(meta).toEqual(["连接系统Windows", "VID / PID0x045E / 0x0B12", "USB 设备名Xbox Wireless Controller"]);
    expect(document.querySelector(".cable")?.className).toBe("cable live");
    expect(document.querySelector(".controller-shape")?.className).toBe("controller-shape live");
    expect(steps()).toEqual(["step done", "step done", "step active"]);
    expect(lookups()).toHaveLength(1);
    expect(screen.getByRole("status", { name: "查询中" })).toBeTruthy();
    expect(warranty().querySelector(".warranty-placeholder.pulse")?.textContent).toBe(
      "正在检查缓存与微软保修记录…",
    );

    // Staying plugged in starts no further run.
    await advance(2_500);
    await settle(lastScan(), [pad("3039E0F1A2B4"), pad("7F00112233AB")]);
    expect(lookups()).toHaveLength(1);
  });

  test("a rescan every 2.5 s that never waits for the earlier ones", async () => {
    render(<AppShell />);
    await advance(2_499);
    expect(scans()).toHaveLength(1);
    await advance(1);
    expect(scans()).toHaveLength(2);
    await advance(5_000);
    expect(scans()).toHaveLength(4); // none of them answered yet
    // The timer's scans do not pass through "scanning".
    await settle(scans()[3], []);
    await advance(2_500);
    expect(pill().className).toBe("connection-pill empty");
  });

  test("the rescan button scans with the scanning flag and leaves the timer alone", async () => {
    await startWith([]);
    await advance(1_000);
    await click("重新检测");
    expect(scans()).toHaveLength(2);
    expect(pill().className).toBe("connection-pill scanning");
    await advance(1_500);
    expect(scans()).toHaveLength(3);
  });

  test("a rejected scan shows its text; a controller still selected stays shown", async () => {
    render(<AppShell />);
    await refuse(scans()[0], "无法读取 Windows USB 设备：找不到程序");
    expect(pill().className).toBe("connection-pill error");
    expect(identityCard().querySelector(".empty-state p")?.textContent).toBe(
      "无法读取 Windows USB 设备：找不到程序",
    );

    await advance(2_500);
    await settle(lastScan(), [pad("3039E0F1A2B4")]);
    await settle(lastLookup(), lookup({ status: "ok" }));
    await advance(2_500);
    await refuse(lastScan(), "Windows 未能返回 USB 设备信息");
    expect(pill().className).toBe("connection-pill error");
    expect(pill().textContent).toBe("等待手柄");
    expect(identityCard().querySelector(".serial-box strong")?.textContent).toBe("3039E0F1A2B4");
    expect(steps()).toEqual(["step active", "step done", "step done"]);

    // The next good scan clears the error.
    await advance(2_500);
    await settle(lastScan(), [pad("3039E0F1A2B4")]);
    expect(pill().className).toBe("connection-pill connected");
  });

  test("without the shell's bridge every scan fails with the engine's text", async () => {
    delete window.__TESSALY_SHELL__;
    render(<AppShell />);
    await advance(0);
    expect(pill().className).toBe("connection-pill error");
    expect(identityCard().querySelector(".empty-state p")?.textContent).toMatch(/^TypeError: /);
  });
});

describe("overlapping scans", () => {
  test("answers apply in arrival order, so a late one overwrites a newer one", async () => {
    render(<AppShell />);
    await advance(2_500);
    const [older, newer] = scans();
    await settle(newer, [pad("3039E0F1A2B4")]);
    expect(pill().textContent).toBe("已连接 1 台");
    await settle(older, []);
    expect(pill().className).toBe("connection-pill empty");
    expect(lookups()).toHaveLength(1);
  });
});

describe("selection", () => {
  const a = pad("AAAA11112222");
  const b = pad("BBBB33334444", { model: "Xbox Elite 无线手柄 2 代", productId: 0x0b00 });

  test("the switcher lists every controller by its last four characters", async () => {
    await startWith([a, b]);
    const buttons = [...document.querySelectorAll(".device-switcher button")];
    expect(buttons.map((x) => [x.textContent, x.className])).toEqual([
      ["2222", "selected"],
      ["4444", ""],
    ]);
  });

  test("a choice survives rescans and moves to the first when its pad leaves", async () => {
    await startWith([a, b]);
    await click("4444");
    expect(within(identityCard()).getByRole("heading").textContent).toBe("Xbox Elite 无线手柄 2 代");
    expect(lookups().map((c) => c.args.serial)).toEqual(["AAAA11112222", "BBBB33334444"]);

    await advance(2_500);
    await settle(lastScan(), [a, b]);
    expect(identityCard().querySelector(".serial-box strong")?.textContent).toBe("BBBB33334444");
    expect(lookups()).toHaveLength(2);

    await advance(2_500);
    await settle(lastScan(), [pad("CCCC55556666"), a]);
    expect(identityCard().querySelector(".serial-box strong")?.textContent).toBe("CCCC55556666");
    expect(lastLookup().args.serial).toBe("CCCC55556666");
    expect(lastLookup().args.poll).toBe(false);

    // The selection moved for good: the pad that left does not take it back on return.
    await advance(2_500);
    await settle(lastScan(), [a, b, pad("CCCC55556666")]);
    expect(identityCard().querySelector(".serial-box strong")?.textContent).toBe("CCCC55556666");
  });

  test("a click on the selected pad starts nothing; switching back looks up again", async () => {
    await startWith([a, b]);
    await click("2222");
    expect(lookups()).toHaveLength(1);
    await click("4444");
    await click("2222");
    expect(lookups().map((c) => c.args.serial)).toEqual([
      "AAAA11112222",
      "BBBB33334444",
      "AAAA11112222",
    ]);
  });

  test("the functional-check tab gets the selected pad", async () => {
    render(<AppShell />);
    expect(diagnosticsInputs()).toEqual({ usbConnected: false });
    await settle(scans()[0], [a, b]);
    await click("4444");
    expect(diagnosticsInputs()).toEqual({
      usbConnected: true,
      controllerName: "Xbox Elite 无线手柄 2 代",
      serial: "BBBB33334444",
    });
  });
});

describe("tabs", () => {
  test("switching only moves is-hidden; the identity panel keeps its state", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    await settle(lookups()[0], lookup({ status: "ok", warrantyState: "active" }));
    const [identityPanel, diagnosticsPanel] = [...document.querySelectorAll(".mode-panel")];
    await click("按键与摇杆");
    expect(identityPanel.className).toBe("mode-panel is-hidden");
    expect(diagnosticsPanel.className).toBe("mode-panel");
    expect(screen.getByRole("button", { name: "按键与摇杆" }).className).toBe("active");

    // The hidden tab keeps scanning.
    await advance(2_500);
    expect(scans()).toHaveLength(2);
    await click("按键与摇杆");
    await click("身份与保修");
    expect(document.querySelectorAll(".mode-panel")[0]).toBe(identityPanel);
    expect(identityPanel.className).toBe("mode-panel");
    expect(diagnosticsPanel.className).toBe("mode-panel is-hidden");
    expect(identityPanel.querySelector(".coverage")?.className).toBe("coverage active");
    expect(lookups()).toHaveLength(1);
  });
});

describe("under StrictMode, as the entry renders it", () => {
  test("the development double mount still gives one run and one timer", async () => {
    render(
      <StrictMode>
        <AppShell />
      </StrictMode>,
    );
    for (const scan of scans()) await settle(scan, [pad("3039E0F1A2B4")]);
    expect(lookups()).toHaveLength(1);
    await settle(lastLookup(), lookup({ status: "ok" }));
    expect(warranty().querySelector(".coverage")?.className).toBe("coverage expired");
    const before = scans().length;
    await advance(2_500);
    expect(scans()).toHaveLength(before + 1);
  });

  test("the web fonts' stylesheet is linked once, and taken out with the frame", async () => {
    const fonts = () =>
      [...document.head.querySelectorAll("link")].filter((l) => l.href.includes("family=DM+Mono"));
    expect(fonts()).toHaveLength(0);
    const { unmount } = render(
      <StrictMode>
        <AppShell />
      </StrictMode>,
    );
    // For print until it has loaded: nothing waits for it meanwhile.
    expect(fonts().map((l) => [l.rel, l.media, l.getAttribute("href")])).toEqual([
      ["stylesheet", "print", FONT_STYLESHEET],
    ]);
    // Loaded, the sheet itself turns to every medium; the attribute stays, as a new one
    // would have WebKit load the sheet anew.
    const sheet = { media: { mediaText: "print" } };
    Object.defineProperty(fonts()[0], "sheet", { value: sheet });
    fonts()[0].dispatchEvent(new Event("load"));
    expect(sheet.media.mediaText).toBe("all");
    expect(fonts()[0].media).toBe("print");
    unmount();
    expect(fonts()).toHaveLength(0);
  });
});
