// Frame time of the 3D guide in headless Chromium with SwiftShader, at the window's default
// size (the buttons card then gives the box about 740 × 310 pixels), over 600 frames while a
// fake pad moves its sticks and presses its buttons. Reports the interval between animation
// frames and the time spent in the renderer's render call, median and 95th percentile.
// Run by hand from page/ against a built page:
//   TESSALY_DIST_DIR=/abs/dist node bench/model3d-frames.mjs
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const load = async (file) =>
  (await runnerImport(resolve(here, file), { configFile: false, logLevel: "error" })).module;
// The harness finds its folders through __dirname, which the test runner provides.
globalThis.__dirname = resolve(here, "../e2e");
const { openSession } = await load("../e2e/harness.ts");
const { openGuide, probeInit } = await load("../test-support/browserProbe.ts");

const FRAMES = 600;
const session = await openSession({ width: 1040, height: 820, webgl: true, init: probeInit });
try {
  await openGuide(session.page, session.url);
  const box = await session.page.locator(".controller-webgl-shell").boundingBox();
  const result = await session.page.evaluate(async (frames) => {
    const renderer = window.__renderers[window.__renderers.length - 1];
    const render = renderer.render.bind(renderer);
    const renders = [];
    renderer.render = (scene, camera) => {
      const start = performance.now();
      render(scene, camera);
      renders.push(performance.now() - start);
    };
    const intervals = [];
    const pad = window.__pad;
    await new Promise((done) => {
      let last = 0;
      const step = (now) => {
        if (last) intervals.push(now - last);
        last = now;
        const k = intervals.length;
        pad.axes = [Math.cos(k / 9), Math.sin(k / 9), -Math.sin(k / 7), Math.cos(k / 7)];
        pad.buttons.forEach((button, i) => {
          button.pressed = i === (k >> 3) % 17;
          button.value = i === 6 || i === 7 ? (k % 60) / 59 : button.pressed ? 1 : 0;
        });
        if (intervals.length < frames) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    renderer.render = render;
    return { intervals, renders };
  }, FRAMES);
  const pick = (values, q) => {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
  };
  const line = (name, values) =>
    `${name}: median ${pick(values, 0.5).toFixed(2)} ms, p95 ${pick(values, 0.95).toFixed(2)} ms (${values.length} frames)`;
  console.log(`box ${Math.round(box.width)} × ${Math.round(box.height)} px`);
  console.log(line("frame interval", result.intervals));
  console.log(line("render call", result.renders.slice(-FRAMES)));
} finally {
  await session.close();
}
