import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { AppShell } from "../AppShell";
import { detectedController as pad, warrantyRecord as lookup } from "../../test-support/records";
import {
  advance, click, lastLookup, lastScan, lookups, refuse, scans, settle, startWith, steps,
  stubShellPerTest, warranty,
} from "../../test-support/shellCalls";
import { allowHeavyWork } from "../../test-support/timeLimits";

// The functional-check tab is someone else's; here only the inputs it gets matter.
vi.mock("../diagnostics/DiagnosticsPanel", () => import("../../test-support/diagnosticsPanelStub"));

// The identity tab's warranty lookups and its copy button, through the frame that holds its state.
stubShellPerTest();
// Each test renders the whole frame.
allowHeavyWork();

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
