// What the 3D guide adds to the page: builds the page twice into folders of its own, once as
// it is and once with the guide replaced by an empty box, and prints the brotli size
// (quality 11, 22-bit window, as the embedded files are stored) of the four files of each.
// Run by hand from page/: node bench/model3d-size.mjs /abs/scratch/folder
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { build } from "vite";

// The most the page's files may weigh together, in brotli bytes.
const PAGE_LIMIT = 195_000;

const here = dirname(fileURLToPath(import.meta.url));
const scratch = process.argv[2];
if (!scratch) throw new Error("usage: node bench/model3d-size.mjs /abs/scratch/folder");

const STUB = "\0guide-stub";
const withoutGuide = {
  name: "guide-stub",
  enforce: "pre",
  resolveId: (id) => (/model3d\/ControllerGuide(\.tsx)?$/.test(id) ? STUB : null),
  load: (id) =>
    id === STUB ? 'import { jsx } from "react/jsx-runtime"; export function ControllerGuide() { return jsx("div", { className: "controller-guide" }); }' : null,
};

function files(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

async function measure(name, plugins) {
  const outDir = resolve(scratch, name);
  await build({
    root: resolve(here, ".."),
    configFile: resolve(here, "../vite.config.ts"),
    logLevel: "error",
    plugins,
    build: { outDir, emptyOutDir: true },
  });
  let raw = 0;
  let brotli = 0;
  for (const file of files(outDir)) {
    const bytes = readFileSync(file);
    raw += bytes.length;
    brotli += brotliCompressSync(bytes, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
    }).length;
  }
  console.log(`${name}: ${files(outDir).length} files, ${raw} bytes, ${brotli} bytes brotli`);
  return brotli;
}

const full = await measure("with-guide", []);
const bare = await measure("without-guide", [withoutGuide]);
console.log(`the guide adds ${full - bare} bytes brotli; the page is ${full} of ${PAGE_LIMIT}`);
