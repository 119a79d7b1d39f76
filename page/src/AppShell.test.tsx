import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { DiagnosticsPanelProps } from "./diagnostics/DiagnosticsPanel";
import { AppShell } from "./AppShell";
import { FONT_STYLESHEET } from "./fonts";
import type { DetectedController } from "./identity/types";
import { detectedController as pad, warrantyRecord as lookup } from "../test-support/records";

// The functional-check tab is someone else's; here only the inputs it gets matter.
vi.mock("./diagnostics/DiagnosticsPanel", () => ({
  DiagnosticsPanel: (p: DiagnosticsPanelProps) => (
    <output data-testid="diagnostics">{JSON.stringify(p)}</output>
  ),
}));

interface Call {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

let calls: Call[];
const scans = () => calls.filter((c) => c.command === "scan_controllers");
const lookups = () => calls.filter((c) => c.command === "lookup_warranty");
const lastScan = () => scans()[scans().length - 1];
const lastLookup = () => lookups()[lookups().length - 1];

async function settle(call: Call, value: unknown) {
  await act(async () => call.resolve(value));
}
async function refuse(call: Call, error: unknown) {
  await act(async () => call.reject(error));
}
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
async function click(name: string) {
  await act(async () => fireEvent.click(screen.getByRole("button", { name })));
}

const pill = () => document.querySelector(".connection-pill") as HTMLElement;
const steps = () => [...document.querySelectorAll(".step")].map((s) => s.className);
const warranty = () => document.querySelector(".warranty-card") as HTMLElement;
const identityCard = () => document.querySelector(".identity-card") as HTMLElement;
const diagnosticsInputs = () =>
  JSON.parse(screen.getByTestId("diagnostics").textContent ?? "{}") as DiagnosticsPanelProps;

// Renders the frame and answers its first scan with `list`.
async function startWith(list: DetectedController[]) {
  render(<AppShell />);
  await settle(scans()[0], list);
}

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  window.__TESSALY_SHELL__ = {
    invoke: (command, args) =>
      new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
  };
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__TESSALY_SHELL__;
  vi.restoreAllMocks();
});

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

describe("a lookup run", () => {
  test("loading, then pending polls 3 s apart with poll true, then the result", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    const first = lookups()[0];
    expect(Object.keys(first.args)).toEqual(["serial", "clientId", "poll"]);
    expect(first.args).toMatchObject({ serial: "3039E0F1A2B4", poll: false });

    await settle(first, lookup({ status: "pending", message: "排队中，第 3 位" }));
    expect(warranty().querySelector(".service-pending p")?.textContent).toBe("排队中，第 3 位");
    expect(steps()[2]).toBe("step active");
    expect(screen.queryByRole("status", { name: "查询中" })).toBeNull();
    await advance(2_999);
    expect(lookups()).toHaveLength(1);
    await advance(1);
    expect(lookups()).toHaveLength(2);
    expect(lastLookup().args.poll).toBe(true);

    await settle(lastLookup(), lookup({ status: "pending", message: "" }));
    expect(warranty().querySelector(".service-pending p")?.textContent).toBe(
      "正在自动刷新；查询完成后会写入缓存，后续用户可直接获得结果。",
    );
    await advance(3_000);
    expect(lastLookup().args.poll).toBe(true);

    await settle(
      lastLookup(),
      lookup({
        status: "ok",
        warrantyState: "active",
        warrantyEnd: "2027-06-30T12:00:00",
        firstSeenAt: "2026-01-02T09:00:00",
        uniqueClients: 2,
        checkCount: 7,
        source: "microsoft",
        message: "不应显示",
      }),
    );
    expect(steps()[2]).toBe("step done");
    const coverage = warranty().querySelector(".coverage") as HTMLElement;
    expect(coverage.className).toBe("coverage active");
    expect(coverage.textContent).toBe("在保修期内2027/06/30保修截止日期");
    expect(warranty().querySelector(".risk-panel")?.className).toBe("risk-panel warn");
    expect(warranty().querySelector(".risk-icon")?.textContent).toBe("!");
    const history = [...warranty().querySelectorAll(".history-list > div")].map((d) => d.textContent);
    expect(history).toEqual([
      "本站首次查询2026/01/02",
      "独立客户端2 个",
      "累计查询7 次",
      "保修数据源Microsoft 设备页",
    ]);
    expect(warranty().textContent).not.toContain("不应显示");
    await advance(10_000);
    expect(lookups()).toHaveLength(3);
  });

  test("absent fields take the defaults of the result view", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    await settle(lookups()[0], { status: "done" });
    expect(warranty().querySelector(".coverage")?.textContent).toBe("保修已过期—保修结束日期");
    expect(warranty().querySelector(".coverage")?.className).toBe("coverage expired");
    expect(warranty().querySelector(".risk-panel")?.className).toBe("risk-panel good");
    expect(warranty().querySelector(".risk-icon")?.textContent).toBe("✓");
    const history = [...warranty().querySelectorAll(".history-list dd")].map((d) => d.textContent);
    expect(history).toEqual(["—", "1 个", "1 次", "本地缓存"]);
  });

  test("no follow-up once a pending answer arrives at or after 90 s", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    for (let i = 0; i < 40 && lookups().length === i + 1; i++) {
      await settle(lastLookup(), lookup({ status: "pending" }));
      await advance(3_000);
    }
    // Immediate answers at 0 s, 3 s, … 90 s.
    expect(lookups()).toHaveLength(31);
    expect(lookups().slice(1).every((c) => c.args.poll === true)).toBe(true);
    await advance(60_000);
    expect(lookups()).toHaveLength(31);
    expect(warranty().querySelector(".service-pending")).not.toBeNull();

    await click("立即刷新结果");
    expect(lookups()).toHaveLength(32);
    expect(lastLookup().args.poll).toBe(false);
  });

  test("a slow last answer is still applied after the deadline", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    await settle(lastLookup(), lookup({ status: "pending" }));
    await advance(3_000);
    await advance(120_000);
    await settle(lastLookup(), lookup({ status: "ok", warrantyState: "active" }));
    expect(warranty().querySelector(".coverage")?.className).toBe("coverage active");
  });
});

describe("superseded runs drop their answers", () => {
  const a = pad("AAAA11112222");
  const b = pad("BBBB33334444");

  test("a new selection", async () => {
    await startWith([a, b]);
    const stale = lookups()[0];
    await click("4444");
    await settle(stale, lookup({ status: "ok", warrantyState: "active" }));
    expect(warranty().querySelector(".coverage")).toBeNull();
    expect(warranty().querySelector(".pulse")).not.toBeNull();
    await settle(lastLookup(), lookup({ status: "ok" }));
    expect(warranty().querySelector(".coverage")?.className).toBe("coverage expired");
  });

  test("a new selection, when the old request is rejected", async () => {
    await startWith([a, b]);
    const stale = lookups()[0];
    await click("4444");
    await refuse(stale, "无法连接保修服务");
    expect(warranty().querySelector(".service-offline")).toBeNull();
    expect(warranty().querySelector(".pulse")).not.toBeNull();
  });

  test("an empty scan, in the middle of a request or of a wait", async () => {
    await startWith([a]);
    await settle(lookups()[0], lookup({ status: "pending" }));
    await advance(2_500);
    await settle(lastScan(), []);
    expect(warranty().textContent).toContain("连接手柄后自动查询");
    await advance(10_000);
    expect(lookups()).toHaveLength(1);

    // The same pad coming back is looked up afresh.
    await settle(lastScan(), [a]);
    expect(lookups()).toHaveLength(2);
    expect(lastLookup().args.poll).toBe(false);
    const inFlight = lastLookup();
    await advance(2_500);
    await settle(lastScan(), []);
    await settle(inFlight, lookup({ status: "ok" }));
    expect(warranty().querySelector(".coverage")).toBeNull();
    expect(steps()).toEqual(["step active", "step", "step"]);
  });

  test("the refresh button, while the old run waits and while it asks", async () => {
    await startWith([a]);
    await settle(lookups()[0], lookup({ status: "pending" }));
    await advance(1_000);
    await click("立即刷新结果");
    expect(lookups()).toHaveLength(2);
    // The old run wakes at 3 s and ends without asking.
    await advance(5_000);
    expect(lookups()).toHaveLength(2);

    await settle(lastLookup(), lookup({ status: "pending" }));
    await advance(3_000);
    const old = lastLookup();
    await click("立即刷新结果");
    await settle(old, lookup({ status: "ok", warrantyState: "active" }));
    expect(warranty().querySelector(".coverage")).toBeNull();
    expect(lookups()).toHaveLength(4);
  });
});

describe("lookup failures", () => {
  test("a rejection ends the run with the native text; retry starts over", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    await settle(lookups()[0], lookup({ status: "pending" }));
    await advance(3_000);
    await refuse(lastLookup(), "无法连接保修服务");
    const box = warranty().querySelector(".service-offline") as HTMLElement;
    expect(box.querySelector("strong")?.textContent).toBe("序列号已读取");
    expect(box.querySelector("p")?.textContent).toBe("无法连接保修服务");
    await advance(30_000);
    expect(lookups()).toHaveLength(2);

    await click("重试保修查询");
    expect(lookups()).toHaveLength(3);
    expect(lastLookup().args.poll).toBe(false);
    expect(warranty().querySelector(".pulse")).not.toBeNull();
    await refuse(lastLookup(), "");
    expect(warranty().querySelector(".service-offline p")?.textContent).toBe(
      "保修查询服务暂时不可用。",
    );
  });

  test("unreadable storage sends nothing and shows the web view's text", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("The operation is insecure.", "SecurityError");
    });
    await startWith([pad("3039E0F1A2B4")]);
    await advance(0);
    expect(lookups()).toHaveLength(0);
    expect(warranty().querySelector(".service-offline p")?.textContent).toBe(
      "SecurityError: The operation is insecure.",
    );
  });
});

describe("the client id", () => {
  test("made at the first request, stored, then sent unchanged", async () => {
    render(<AppShell />);
    expect(localStorage.getItem("tessaly-client-id")).toBeNull();
    await settle(scans()[0], [pad("AAAA11112222"), pad("BBBB33334444")]);
    const id = lookups()[0].args.clientId as string;
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(localStorage.getItem("tessaly-client-id")).toBe(id);
    await click("4444");
    expect(lastLookup().args.clientId).toBe(id);
  });

  test("a stored value is used as it stands", async () => {
    localStorage.setItem("tessaly-client-id", "short");
    await startWith([pad("AAAA11112222")]);
    expect(lookups()[0].args.clientId).toBe("short");
  });
});

describe("copying the serial", () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  });

  test("the label reads 已复制 for 1.6 s after the first of two copies", async () => {
    await startWith([pad("3039E0F1A2B4")]);
    await click("复制");
    expect(writeText).toHaveBeenCalledWith("3039E0F1A2B4");
    expect(screen.getByRole("button", { name: "已复制" })).toBeTruthy();
    await advance(1_000);
    await click("已复制");
    await advance(599);
    expect(screen.queryByRole("button", { name: "已复制" })).not.toBeNull();
    await advance(1);
    expect(screen.queryByRole("button", { name: "复制" })).not.toBeNull();
  });

  test("a failed write changes nothing", async () => {
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    await startWith([pad("3039E0F1A2B4")]);
    await click("复制");
    expect(screen.queryByRole("button", { name: "复制" })).not.toBeNull();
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
    fonts()[0].dispatchEvent(new Event("load"));
    expect(fonts()[0].media).toBe("all");
    unmount();
    expect(fonts()).toHaveLength(0);
  });
});
