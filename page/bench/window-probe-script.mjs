// Writes the script that tests/window/measure_frames.sh has the shell add to the real page:
// the fake pad of the browser tests, then the frame-time and press probe. Run from page/:
//   node bench/window-probe-script.mjs /abs/out.js [seconds]
import { writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const [out, seconds = "30"] = process.argv.slice(2);
if (!out) throw new Error("usage: node bench/window-probe-script.mjs /abs/out.js [seconds]");
const load = async (file) =>
  (await runnerImport(resolve(here, file), { configFile: false, logLevel: "error" })).module;
const { installFakePad } = await load("../test-support/fakePad.ts");
const { measureInWindow } = await load("../test-support/windowProbe.ts");

const options = { warmUpSeconds: 3, seconds: Number(seconds), pressMs: 100, presses: [0, 1, 2, 3, 4, 5, 8, 9] };
writeFileSync(out, `(${installFakePad})();\n(${measureInWindow})(${JSON.stringify(options)});\n`);
console.log(`wrote ${out}`);
