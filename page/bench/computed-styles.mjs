// Proof that a change to the stylesheets moved nothing: records the computed style of every
// element (and of its ::before and ::after) of both tabs in a set of states, at the window's
// default size 1040 × 820 and its minimum 760 × 620, in Debian's Chromium; then compares two
// such records property by property. The functional check is driven by the fake pad and the
// hand-stepped frame clock of the browser tests, so every run shows the same frames. Running
// and infinite animations are paused at their start, finished transitions at their end.
// Run by hand from page/ against two built pages:
//   node bench/computed-styles.mjs record /abs/dist-before /abs/before.json
//   node bench/computed-styles.mjs record /abs/dist-after /abs/after.json
//   node bench/computed-styles.mjs compare /abs/before.json /abs/after.json
// `compare` prints every difference (element path, property, both values) and exits with 1
// when there is one; element boxes are compared too and reported apart. Custom properties
// are left out: they are the stylesheets' names for values, which the real properties show.
// Where the 3D guide draws, its picture is recorded too, once its motion has come to rest, and
// compared pixel by pixel.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const [mode, first, second] = process.argv.slice(2);
if (!["record", "compare"].includes(mode) || !first || !second) {
  throw new Error("usage: node bench/computed-styles.mjs record DIST OUT.json | compare A.json B.json");
}

const VIEWPORTS = [
  { width: 1040, height: 820 },
  { width: 760, height: 620 },
];

// Walks the document in order; each element gets a path of tag names and child positions,
// its class, own text and inline style, its box, and its computed style and those of its
// ::before and ::after (when they have content) as indices into a table of distinct styles.
function recordDocument() {
  for (const animation of document.getAnimations()) {
    const timing = animation.effect?.getComputedTiming();
    if (timing && timing.endTime !== Infinity) animation.finish();
    else {
      animation.pause();
      animation.currentTime = 0;
    }
  }
  const names = [...getComputedStyle(document.documentElement)].sort();
  const styles = [];
  const index = new Map();
  const styleOf = (element, pseudo) => {
    const computed = getComputedStyle(element, pseudo);
    if (pseudo && (computed.content === "none" || computed.content === "normal")) return -1;
    const key = names.map((name) => computed.getPropertyValue(name)).join("\u0001");
    let k = index.get(key);
    if (k === undefined) {
      k = styles.length;
      styles.push(key);
      index.set(key, k);
    }
    return k;
  };
  const elements = [];
  const visit = (element, path) => {
    const box = element.getBoundingClientRect();
    let text = "";
    for (const node of element.childNodes) if (node.nodeType === Node.TEXT_NODE) text += node.textContent;
    elements.push({
      path,
      className: element.getAttribute("class") ?? "",
      text: text.trim(),
      inline: element.getAttribute("style") ?? "",
      box: [box.x, box.y, box.width, box.height].map((v) => Math.round(v * 100) / 100).join(" "),
      style: styleOf(element, null),
      before: styleOf(element, "::before"),
      after: styleOf(element, "::after"),
    });
    [...element.children].forEach((child, k) => visit(child, `${path}>${child.localName}[${k}]`));
  };
  visit(document.documentElement, "html");
  return { names, styles, elements };
}

// The states recorded at each size: the identity tab's by what the bridge answers, the
// functional check's by what its `act` does (which may record a state on its way).
const identityScenes = (controller) => [
  ["identity-empty", { scan: [], lookups: {} }],
  ["identity-scanning", { scan: null, lookups: {} }],
  ["identity-scan-error", { scan: "设备查询失败", lookups: {} }],
  ["identity-loading", { scan: [controller("3039E0F1A2B4")], lookups: {} }],
  ["identity-pending", { scan: [controller("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": "pending" } }],
  ["identity-offline", { scan: [controller("3039E0F1A2B4")], lookups: { "3039E0F1A2B4": "保修服务暂时不可用" } }],
  [
    "identity-finished-two",
    {
      scan: [controller("3039E0F1A2B4"), controller("7F0A11B2C3D9", { model: "Xbox Elite 无线手柄 2 代", productId: 0x0b00 })],
      lookups: {
        "3039E0F1A2B4": {
          warrantyState: "active",
          warrantyEnd: "2027-06-30T12:00:00",
          firstSeenAt: "2026-01-02T09:00:00",
          lastCheckedAt: "2026-03-04T10:00:00",
          checkCount: 4,
          uniqueClients: 2,
          source: "microsoft",
        },
      },
    },
  ],
  [
    "identity-expired-risk",
    {
      scan: [controller("3039E0F1A2B4")],
      lookups: { "3039E0F1A2B4": { warrantyState: "expired", warrantyEnd: "2024-02-01", checkCount: 9, uniqueClients: 3 } },
    },
  ],
];

async function loadHelpers() {
  const load = async (file) =>
    (await runnerImport(resolve(here, file), { configFile: false, logLevel: "error" })).module;
  // The harness finds its folders through __dirname, which the test runner provides.
  globalThis.__dirname = resolve(here, "../e2e");
  const harness = await load("../e2e/harness.ts");
  const { installFakePad, installFrameClock } = await load("../test-support/fakePad.ts");
  const records = await load("../test-support/records.ts");
  const pictures = await load("../test-support/pictures.ts");
  const stubs = await load("../test-support/pageStubs.ts");
  return { harness, installFakePad, installFrameClock, ...records, ...pictures, ...stubs };
}

async function record(dist, out) {
  process.env.TESSALY_DIST_DIR = resolve(dist);
  const helpers = await loadHelpers();
  const { harness, installFakePad, installFrameClock, detectedController, warrantyRecord } = helpers;
  const { screenshotPixels, shellSceneScript, refuseWebgl } = helpers;
  const withRecords = (scene) => ({
    ...scene,
    lookups: Object.fromEntries(
      Object.entries(scene.lookups).map(([serial, answer]) => [
        serial,
        answer === "pending"
          ? warrantyRecord({ status: "pending", message: "" })
          : typeof answer === "string"
            ? answer
            : warrantyRecord(answer),
      ]),
    ),
  });
  const checkScene = { scan: [detectedController("3039563432373130", { model: "Xbox 无线控制器" })], lookups: {} };

  const frame = (page, dt = 40) => page.evaluate((d) => window.__frame(d), dt);
  const press = async (page, name) => {
    await page.getByRole("button", { name, exact: true }).dispatchEvent("click");
  };
  const setPad = (page, change) => page.evaluate(change);
  const tapButtons = async (page, indices) => {
    for (const index of indices) {
      for (const value of [1, 0]) {
        await page.evaluate(([i, v]) => (window.__pad.buttons[i] = { pressed: v >= 0.5, value: v }), [index, value]);
        await frame(page);
      }
    }
  };
  // A timed test run to its end in coarse frames, the sticks set by `axesAt(step)`.
  const runTimed = async (page, button, ms, axesAt) => {
    await press(page, button);
    for (let k = 0; k * 500 <= ms; k++) {
      await page.evaluate((a) => (window.__pad.axes = a), axesAt(k));
      await frame(page, 500);
    }
  };
  const startCheck = async (page) => {
    await press(page, "按键与摇杆");
    await press(page, "开始验机");
    await frame(page);
    await frame(page);
  };

  const checkScenes = [
    ["check-before-start", { webgl: false }, async (page) => press(page, "按键与摇杆")],
    [
      "check-waiting",
      { webgl: false },
      async (page) => {
        await setPad(page, () => (window.__pads = []));
        await startCheck(page);
      },
    ],
    [
      "check-full",
      { webgl: true, vibration: "played" },
      async (page) => {
        await startCheck(page);
        await tapButtons(page, [0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 6, 7]);
        await runTimed(page, "开始测回中", 3000, () => [0.02, -0.01, 0.01, 0.03]);
        await runTimed(page, "开始 8 秒量程测试", 8000, (k) => {
          const a = (k * Math.PI) / 6;
          return [Math.cos(a), Math.sin(a), Math.cos(-a), Math.sin(-a)];
        });
        await press(page, "播放左右马达测试震动");
        await page.waitForSelector(".vibration-card .inline-info");
        await press(page, "我感到震动，正常");
        await setPad(page, () => {
          window.__pad.buttons[0] = { pressed: true, value: 1 };
          window.__pad.buttons[6] = { pressed: true, value: 0.5 };
          window.__pad.axes = [0.6, -0.4, 0, 0.05];
        });
        // The guide eases towards a pose; two seconds bring it to rest, whatever its first step
        // on the real clock was.
        for (let k = 0; k < 50; k++) await frame(page);
      },
    ],
    [
      "check-faults",
      { webgl: false, vibration: "reject" },
      async (page, snap) => {
        await startCheck(page);
        await tapButtons(page, [0, 1]);
        await runTimed(page, "开始测回中", 3000, () => [0.1, 0, 0.3, 0]);
        await runTimed(page, "开始 8 秒量程测试", 8000, (k) => [0.8 * Math.cos(k), 0.8 * Math.sin(k), 0, 0]);
        await press(page, "播放左右马达测试震动");
        await page.waitForSelector(".vibration-card .inline-warning");
        await snap("(refused vibration)");
        await press(page, "没有震动或声音异常");
        await frame(page);
      },
    ],
    [
      "check-running",
      { webgl: false, vibration: "hang" },
      async (page) => {
        await startCheck(page);
        await press(page, "开始 8 秒量程测试");
        await frame(page, 1000);
        await press(page, "播放左右马达测试震动");
        await frame(page);
      },
    ],
  ];

  const browsers = { plain: await harness.launchBrowser(), webgl: await harness.launchBrowser({ webgl: true }) };
  const result = {};
  try {
    for (const viewport of VIEWPORTS) {
      const size = `${viewport.width}x${viewport.height}`;
      const settle = async (page) => {
        // Layout, resize observers and a drawn frame of the guide, then the record.
        await page.waitForTimeout(300);
        await page.evaluate(() => window.__frame?.(40));
        await page.waitForTimeout(200);
        const state = await page.evaluate(recordDocument);
        const canvas = page.locator(".controller-webgl-canvas canvas");
        if ((await canvas.count()) > 0) {
          state.picture = await page.evaluate(screenshotPixels, (await canvas.screenshot()).toString("base64"));
        }
        return state;
      };
      for (const [name, scene] of identityScenes(detectedController)) {
        const session = await browsers.plain.session({
          ...viewport,
          init: shellSceneScript(withRecords(scene)),
        });
        try {
          await session.page.goto(session.url);
          await session.page.waitForSelector(".app-shell");
          await session.page.waitForTimeout(600);
          result[`${size} ${name}`] = await settle(session.page);
          console.log(`${size} ${name}`);
        } finally {
          await session.close();
        }
      }
      for (const [name, options, act] of checkScenes) {
        const scene = { ...checkScene, vibration: options.vibration ?? "played" };
        const init = [installFakePad, installFrameClock, shellSceneScript(scene)];
        if (!options.webgl) init.push(refuseWebgl);
        const session = await browsers[options.webgl ? "webgl" : "plain"].session({ ...viewport, init });
        // Software WebGL on a loaded machine takes its time over the first frames.
        session.page.setDefaultTimeout(120_000);
        try {
          await session.page.goto(session.url);
          await session.page.waitForSelector(".app-shell");
          const snap = async (label) => {
            result[`${size} ${name} ${label}`] = await settle(session.page);
          };
          await act(session.page, snap);
          result[`${size} ${name}`] = await settle(session.page);
          console.log(`${size} ${name}`);
          if (options.webgl) {
            // The guide's one pseudo-class rule, held on through the developer tools.
            const cdp = await session.context.newCDPSession(session.page);
            await cdp.send("DOM.enable");
            await cdp.send("CSS.enable");
            const { root } = await cdp.send("DOM.getDocument");
            const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: ".controller-webgl-shell" });
            await cdp.send("CSS.forcePseudoState", { nodeId, forcedPseudoClasses: ["active"] });
            result[`${size} ${name} (guide :active)`] = await settle(session.page);
          }
        } finally {
          await session.close();
        }
      }
    }
  } finally {
    await browsers.plain.close();
    await browsers.webgl.close();
  }
  writeFileSync(out, JSON.stringify(result));
  const count = Object.values(result).reduce((n, r) => n + r.elements.length, 0);
  console.log(`recorded ${Object.keys(result).length} states, ${count} elements, into ${out}`);
}

async function compare(aFile, bFile) {
  const { pictureDifference } = await loadHelpers();
  const a = JSON.parse(readFileSync(aFile, "utf8"));
  const b = JSON.parse(readFileSync(bFile, "utf8"));
  const lines = [];
  const boxes = [];
  let elements = 0;
  let values = 0;
  let pictures = 0;
  const pictureLines = [];
  for (const state of new Set([...Object.keys(a), ...Object.keys(b)])) {
    const before = a[state];
    const after = b[state];
    if (!before || !after) {
      lines.push(`${state}: recorded in ${before ? "the first" : "the second"} only`);
      continue;
    }
    const afterByPath = new Map(after.elements.map((e) => [e.path, e]));
    const seen = new Set();
    const styleOf = (record, k) =>
      k < 0 ? null : Object.fromEntries(record.styles[k].split("\u0001").map((v, i) => [record.names[i], v]));
    for (const old of before.elements) {
      const now = afterByPath.get(old.path);
      seen.add(old.path);
      if (!now) {
        lines.push(`${state} ${old.path}: element gone`);
        continue;
      }
      elements++;
      for (const field of ["className", "text", "inline"]) {
        if (old[field] !== now[field]) lines.push(`${state} ${old.path}: ${field} ${JSON.stringify(old[field])} → ${JSON.stringify(now[field])}`);
      }
      if (old.box !== now.box) boxes.push(`${state} ${old.path}: box ${old.box} → ${now.box}`);
      for (const part of ["style", "before", "after"]) {
        const x = styleOf(before, old[part]);
        const y = styleOf(after, now[part]);
        if (!x || !y) {
          if (!x !== !y) lines.push(`${state} ${old.path} ${part}: ${x ? "gone" : "new"}`);
          continue;
        }
        for (const name of new Set([...Object.keys(x), ...Object.keys(y)])) {
          // Custom properties are the stylesheets' own names, not what an element shows.
          if (name.startsWith("--")) continue;
          values++;
          if (x[name] !== y[name]) lines.push(`${state} ${old.path} ${part} ${name}: ${x[name]} → ${y[name]}`);
        }
      }
    }
    for (const now of after.elements) if (!seen.has(now.path)) lines.push(`${state} ${now.path}: element new`);
    if (before.picture || after.picture) {
      pictures++;
      const change = before.picture && after.picture ? pictureDifference(before.picture, after.picture).share : 1;
      pictureLines.push(`${state}: ${(change * 100).toFixed(3)} % of the 3D guide's pixels differ`);
      if (change > 0) lines.push(`${state}: the 3D guide's picture differs`);
    }
  }
  for (const line of lines) console.log(line);
  for (const line of boxes) console.log(line);
  for (const line of pictureLines) console.log(line);
  const custom = (record) => new Set(Object.values(record).flatMap((r) => r.names.filter((n) => n.startsWith("--"))));
  const [was, is] = [custom(a), custom(b)];
  const added = [...is].filter((n) => !was.has(n));
  const removed = [...was].filter((n) => !is.has(n));
  if (added.length || removed.length) {
    console.log(`custom properties (not compared): added ${added.join(" ") || "none"}; removed ${removed.join(" ") || "none"}`);
  }
  console.log(
    `${Object.keys(a).length} states, ${elements} elements, ${values} computed values, ${pictures} pictures compared: ` +
      `${lines.length} differences, ${boxes.length} boxes moved`,
  );
  if (lines.length > 0 || boxes.length > 0) process.exitCode = 1;
}

if (mode === "record") await record(first, second);
else await compare(first, second);
