// The identity tab of the built page in Chromium, with the shell's bridge stubbed per scene.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { FONT_HOST } from "../vite.config";
import { DIST, launchBrowser, shotPath, type Session, type SharedBrowser } from "./harness";
import { shellSceneScript, type ShellScene } from "../test-support/pageStubs";
import { detectedController, warrantyRecord } from "../test-support/records";

const FINISHED = warrantyRecord({
  warrantyState: "active",
  warrantyEnd: "2027-06-30T12:00:00",
  firstSeenAt: "2026-01-02T09:00:00",
  checkCount: 4,
  uniqueClients: 1,
  source: "microsoft",
});

// The web fonts' stylesheet, asked for exactly as the page always has.
const FONT_URL =
  `https://${FONT_HOST}/css2?family=DM+Mono:wght@400;500` +
  "&family=Noto+Sans+SC:wght@400;500;600;700;800&display=swap";

let browser: SharedBrowser;
let session: Session | undefined;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());
afterEach(async () => {
  await session?.close();
  session = undefined;
});

async function open(scene: ShellScene | null, width: number, height = 820) {
  session = await browser.session({
    width,
    height,
    init: scene ? shellSceneScript(scene) : undefined,
  });
  await session.page.goto(session.url);
  await session.page.waitForSelector(".app-shell");
  return session.page;
}

const text = async (selector: string) =>
  (await session!.page.locator(selector).first().textContent()) ?? "";

async function shoot(name: string) {
  const page = session!.page;
  // Let the transitions of the live state finish before the picture.
  await page.waitForTimeout(450);
  await page.screenshot({ path: shotPath(`${name}.png`), fullPage: true });
  // The body never scrolls sideways.
  const overflow = await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
  expect(overflow).toBeLessThanOrEqual(0);
}

describe.each([1040, 800])("at %i × 820", (width) => {
  test("no controller: the empty state", async () => {
    await open({ scan: [] }, width);
    await session!.page.waitForSelector(".connection-pill.empty");
    expect(await text(".connection-pill")).toBe("等待手柄");
    expect(await text(".identity-card h2")).toBe("未检测到 Xbox 手柄");
    expect(await text(".warranty-placeholder")).toBe("连接手柄后自动查询");
    await shoot(`identity-empty-${width}`);
  });

  test("one controller with a finished record", async () => {
    await open({ scan: [detectedController("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": FINISHED } }, width);
    await session!.page.waitForSelector(".coverage.active");
    expect(await text(".connection-pill")).toBe("已连接 1 台");
    expect(await text(".coverage strong")).toBe("2027/06/30");
    expect(await text(".risk-panel.good strong")).toBe("暂未发现重复");
    expect(await text(".device-meta")).toContain("0x045E / 0x0B12");
    await shoot(`identity-finished-${width}`);
  });

  test("a pending record", async () => {
    await open(
      {
        scan: [detectedController("3039E0F1A2B4")],
        lookups: { "3039E0F1A2B4": warrantyRecord({ status: "pending", message: "" }) },
      },
      width,
    );
    await session!.page.waitForSelector(".service-pending");
    expect(await text(".service-pending p")).toBe(
      "正在自动刷新；查询完成后会写入缓存，后续用户可直接获得结果。",
    );
    await shoot(`identity-pending-${width}`);
  });

  test("two controllers with the switcher", async () => {
    const page = await open(
      {
        scan: [detectedController("3039E0F1A2B4"), detectedController("7F0A11B2C3D9", { model: "Xbox Elite 无线手柄 2 代", productId: 0x0b00 })],
        lookups: {
          "3039E0F1A2B4": warrantyRecord({ uniqueClients: 3, checkCount: 9, warrantyEnd: "2025-02-01" }),
          "7F0A11B2C3D9": FINISHED,
        },
      },
      width,
    );
    await page.waitForSelector(".risk-panel.danger");
    expect(await text(".connection-pill")).toBe("已连接 2 台");
    expect(await page.locator(".device-switcher button").allTextContents()).toEqual([
      "A2B4",
      "C3D9",
    ]);
    await shoot(`identity-two-${width}`);

    await page.getByRole("button", { name: "C3D9" }).click();
    await page.waitForSelector(".coverage.active");
    expect(await text(".identity-card h2")).toBe("Xbox Elite 无线手柄 2 代");
    expect(await text(".device-switcher .selected")).toBe("C3D9");
  });

  test("errors: a failed scan, then a failed lookup", async () => {
    await open({ scan: "无法读取 Windows USB 设备：找不到 powershell.exe" }, width);
    await session!.page.waitForSelector(".connection-pill.error");
    expect(await text(".empty-state p")).toBe("无法读取 Windows USB 设备：找不到 powershell.exe");
    await shoot(`identity-scan-error-${width}`);
    await session!.close();

    await open(
      { scan: [detectedController("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": "保修服务返回了无法识别的数据" } },
      width,
    );
    await session!.page.waitForSelector(".service-offline");
    expect(await text(".service-offline p")).toBe("保修服务返回了无法识别的数据");
    await shoot(`identity-lookup-error-${width}`);
  });
});

describe("the breakpoint at 820 px", () => {
  const layout = () =>
    session!.page.evaluate(() => {
      const style = (s: string) => getComputedStyle(document.querySelector(s)!);
      return {
        shell: style(".app-shell").padding,
        grid: style(".result-grid").columnGap,
        card: style(".card").padding,
        serial: style(".serial-box strong").fontSize,
      };
    });
  const scene = { scan: [detectedController("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": FINISHED } };

  test.each([
    { width: 821, shell: "26px 34px 24px", grid: "16px", card: "22px", serial: "21px" },
    { width: 820, shell: "22px 24px", grid: "12px", card: "18px", serial: "18px" },
    { width: 760, shell: "22px 24px", grid: "12px", card: "18px", serial: "18px" },
  ])("$width px wide", async ({ width, ...expected }) => {
    await open(scene, width);
    await session!.page.waitForSelector(".serial-box");
    expect(await layout()).toEqual(expected);
  });
});

describe.each([
  [1040, 820],
  [760, 620],
])("rows of term and value at %i × %i", (width, height) => {
  // A Chinese term beside a Latin value: in the fallback fonts (the web fonts are refused
  // here) the two come from fonts of different heights.
  test("term and value of every row stand on one baseline", async () => {
    const page = await open(
      { scan: [detectedController("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": FINISHED } },
      width,
      height,
    );
    await page.waitForSelector(".history-list");
    const rows = await page.evaluate(() => {
      // A zero-size inline block at the start of a cell sits with its bottom on the cell's
      // first baseline.
      const baseline = (cell: Element) => {
        const probe = document.createElement("span");
        probe.style.cssText = "display: inline-block; width: 0; height: 0";
        cell.prepend(probe);
        const y = probe.getBoundingClientRect().bottom;
        probe.remove();
        return y;
      };
      return [...document.querySelectorAll(".device-meta > div, .history-list > div")].map(
        (row) => ({
          row: row.textContent,
          offset: baseline(row.querySelector("dd")!) - baseline(row.querySelector("dt")!),
        }),
      );
    });
    expect(rows).toHaveLength(7);
    expect(rows.filter((r) => Math.abs(r.offset) > 0.5)).toEqual([]);
  });
});

// A product name as long as a USB string descriptor allows, in the three shapes that break
// differently: one unbroken Latin word, Latin words, and Chinese (breakable between any two
// characters).
const LONG_NAMES = [
  { kind: "unbroken Latin", shot: "unbroken", name: "XboxWirelessController".repeat(6).slice(0, 120) },
  { kind: "spaced Latin", shot: "spaced", name: "Xbox Wireless Controller ".repeat(5).slice(0, 120) },
  { kind: "Chinese", shot: "chinese", name: "微软无线游戏手柄".repeat(15) },
];

describe.each([
  [1040, 820],
  [760, 620],
])("a long USB product name at %i × %i", (width, height) => {
  test.each(LONG_NAMES)("$kind: the term keeps one line, the value wraps beside it", async ({ shot, name }) => {
    expect(name).toHaveLength(120);
    const page = await open(
      { scan: [detectedController("3039E0F1A2B4", { name })], lookups: { "3039E0F1A2B4": FINISHED } },
      width,
      height,
    );
    await page.waitForSelector(".coverage.active");
    const m = await page.evaluate(() => {
      const row = [...document.querySelectorAll(".device-meta > div")].find(
        (r) => r.querySelector("dt")?.textContent === "USB 设备名",
      )!;
      const dt = row.querySelector("dt") as HTMLElement;
      const dd = row.querySelector("dd") as HTMLElement;
      const card = row.closest(".card")!;
      // Where the glyphs are, which may lie outside their element's box.
      const ink = (el: Element) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const { left, right, height } = range.getBoundingClientRect();
        return { left, right, height };
      };
      const termHeight = dt.getBoundingClientRect().height;
      // The same term forced onto one line gives the height of one line in its fonts.
      dt.style.whiteSpace = "nowrap";
      const lineHeight = dt.getBoundingClientRect().height;
      dt.style.whiteSpace = "";
      const box = card.getBoundingClientRect();
      const pad = parseFloat(getComputedStyle(card).paddingRight);
      return {
        termHeight,
        lineHeight,
        termRight: ink(dt).right,
        value: ink(dd),
        valueOverflow: dd.scrollWidth - dd.clientWidth,
        cardContentRight: box.right - pad,
        viewport: document.documentElement.clientWidth,
      };
    });
    expect(m.termHeight).toBeCloseTo(m.lineHeight, 1);
    // The value does wrap, else the case would show nothing.
    expect(m.value.height).toBeGreaterThan(1.5 * m.lineHeight);
    expect(m.value.left).toBeGreaterThan(m.termRight);
    expect(m.value.right).toBeLessThanOrEqual(m.cardContentRight + 0.5);
    expect(m.valueOverflow).toBeLessThanOrEqual(0);
    expect(m.cardContentRight).toBeLessThanOrEqual(m.viewport);
    await shoot(`identity-long-name-${shot}-${width}`);
  });
});

describe("the page file and the frame", () => {
  test("index.html: script in the head before the stylesheet, both crossorigin", () => {
    const html = readFileSync(join(DIST, "index.html"), "utf8");
    const head = html.slice(html.indexOf("<head>"), html.indexOf("</head>"));
    const script = head.search(/<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/);
    const style = head.search(/<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/);
    expect(script).toBeGreaterThan(0);
    expect(style).toBeGreaterThan(script);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toContain('<div id="root"></div>');
    expect(html).toContain('<link rel="icon" type="image/svg+xml" href="/favicon.svg" />');
  });

  test("opened outside the shell, the page shows the engine's error and does not hang", async () => {
    const page = await open(null, 1040);
    await page.waitForSelector(".connection-pill.error");
    expect(await text(".empty-state p")).toMatch(/^TypeError: /);
    expect(await page.title()).toBe("Tessaly");
  });

  test("a font service that never answers holds back neither the first paint nor the first scan", async () => {
    session = await browser.session({
      remote: "hold",
      init: shellSceneScript({ scan: [detectedController("3039E0F1A2B4")] }),
    });
    const page = session.page;
    // The held font request keeps the load event from ever firing.
    await page.goto(session.url, { waitUntil: "commit" });
    const paint = await page.waitForFunction(
      () => performance.getEntriesByName("first-contentful-paint")[0]?.startTime,
      null,
      { timeout: 10_000 },
    );
    expect(await paint.jsonValue()).toBeLessThan(2_000);
    const heading = await page.locator(".hero h1").boundingBox();
    expect(heading?.height).toBeGreaterThan(0);
    // What the scan's answer adds is laid out too, while the font request is still open.
    await page.waitForSelector(".serial-box");
    expect((await page.locator(".serial-box").boundingBox())?.height).toBeGreaterThan(0);
    const calls = await page.evaluate(
      () => (window as unknown as { __calls: { command: string }[] }).__calls,
    );
    expect(calls[0]).toEqual({ command: "scan_controllers", args: {} });
    await expect.poll(() => session!.blocked).toEqual([FONT_URL]);
  });

  test("the web fonts' stylesheet applies once it has arrived", async () => {
    session = await browser.session({
      remote: { css: ":root { --fonts-arrived: yes; }" },
      init: shellSceneScript({ scan: [] }),
    });
    const page = session.page;
    await page.goto(session.url);
    await page.waitForFunction(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--fonts-arrived"),
    );
    expect(session.blocked).toEqual([FONT_URL]);
  });

  test("without network the fonts fall back and the page is whole", async () => {
    const page = await open({ scan: [detectedController("3039E0F1A2B4")], lookups: {} }, 1040);
    await page.waitForSelector(".warranty-placeholder.pulse");
    expect(session!.blocked.some((u) => u.includes("family=Noto+Sans+SC"))).toBe(true);
    const look = await page.evaluate(() => ({
      mark: getComputedStyle(document.querySelector(".brand-mark")!).backgroundColor,
      family: getComputedStyle(document.body).fontFamily,
    }));
    expect(look.mark).toBe("rgb(16, 124, 16)");
    expect(look.family).toContain("Noto Sans SC");
  });

  test("tab switching hides and shows the panels and keeps the identity state", async () => {
    const page = await open(
      { scan: [detectedController("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": FINISHED } },
      1040,
    );
    await page.waitForSelector(".coverage.active");
    const panels = page.locator(".app-shell > .mode-panel");
    await page.getByRole("button", { name: "按键与摇杆" }).click();
    expect(await panels.nth(0).isVisible()).toBe(false);
    await page.getByRole("button", { name: "身份与保修" }).click();
    expect(await panels.nth(0).isVisible()).toBe(true);
    expect(await panels.nth(1).isVisible()).toBe(false);
    expect(await text(".coverage strong")).toBe("2027/06/30");
    const lookups = await page.evaluate(
      () =>
        (window as unknown as { __calls: { command: string }[] }).__calls.filter(
          (c) => c.command === "lookup_warranty",
        ).length,
    );
    expect(lookups).toBe(1);
  });
});
