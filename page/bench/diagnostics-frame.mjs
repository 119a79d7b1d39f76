// Cost of one frame of the functional check's sampling loop, without React: pick the pad,
// adopt it, take the snapshot, track buttons and triggers, and feed a running timed test.
// Run by hand from page/: node bench/diagnostics-frame.mjs
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { runnerImport } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const load = async (file) =>
  (await runnerImport(resolve(here, "../src/diagnostics", file), { configFile: false, logLevel: "error" })).module;
const measurements = await load("measurements.ts");
const sampler = await load("sampler.ts");

const FRAMES = 10_000;
const RUNS = 9;

// A standard pad of 17 buttons whose player walks through the buttons and circles the sticks.
const pad = {
  index: 0,
  id: "Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e Product: 0b12)",
  mapping: "standard",
  connected: true,
  axes: [0, 0, 0, 0],
  buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
};
const list = [pad, null, null, null];
Object.defineProperty(globalThis, "navigator", {
  value: { getGamepads: () => list },
  configurable: true,
});

function movePad(frame) {
  const a = frame * 0.07;
  pad.axes[0] = Math.cos(a);
  pad.axes[1] = Math.sin(a);
  pad.axes[2] = Math.cos(-a) * 0.9;
  pad.axes[3] = Math.sin(-a) * 0.9;
  const held = (frame >> 3) % 17;
  for (let i = 0; i < 17; i++) {
    const down = i === held;
    pad.buttons[i].pressed = down;
    pad.buttons[i].value = i === 6 || i === 7 ? (frame % 60) / 59 : down ? 1 : 0;
  }
}

// test: "range" (8 s at 60 fps = 480 frames) or "drift" (3 s = 180 frames); each ends and
// restarts, so the end-of-test metrics are in the average too.
function run(test, publishCopy) {
  const state = sampler.newCheckState();
  const events = sampler.newFrameEvents();
  const frameMs = 1000 / 60;
  let published = 0;
  let sink = 0;
  let t = 0;
  const start = performance.now();
  for (let f = 0; f < FRAMES; f++) {
    movePad(f); // the pad's own work, not ours; its cost is tiny next to the frame
    t += frameMs;
    if (test === "range" && !state.range) state.range = measurements.newRangeSampling(t + 8000);
    if (test === "drift" && !state.drift) state.drift = measurements.newDriftSampling(t + 3000);
    const gp = measurements.pickGamepad(state.chosenIndex);
    if (sampler.adopt(state, gp) === "switched") sampler.clearBookkeeping(state);
    const snap = sampler.sampleGamepad(state, gp, t, events);
    if (events.completedGrew) sink += state.buttons.completedSet.size;
    if (publishCopy && t - published >= 32) {
      published = t;
      sink += measurements.copySnapshot(snap).buttons.length;
    }
  }
  const elapsed = performance.now() - start;
  if (sink < 0) console.log(sink);
  return (elapsed / FRAMES) * 1000; // µs per frame
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
for (const test of ["range", "drift"]) {
  for (const publishCopy of [false, true]) {
    run(test, publishCopy); // warm-up
    const runs = Array.from({ length: RUNS }, () => run(test, publishCopy));
    const label = `${test} test running${publishCopy ? ", with the 32 ms publication copy" : ""}`;
    console.log(
      `${label}: median ${median(runs).toFixed(2)} µs/frame over ${FRAMES} frames ` +
        `(min ${Math.min(...runs).toFixed(2)}, max ${Math.max(...runs).toFixed(2)}, ${RUNS} runs)`,
    );
  }
}
