import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { threeSources } from "./build-support/threeSources";

// The web-font service the page links its two families from (src/fonts.ts). Without network
// the request fails and the fallback fonts of the stylesheet's stacks stay in place.
export const FONT_HOST = "fonts.googleapis.com";

function fontHost(): Plugin {
  return {
    name: "tessaly-font-host",
    enforce: "pre",
    transform(code, id) {
      if (id.includes("/node_modules/") || !code.includes("%FONT_HOST%")) return null;
      return { code: code.replaceAll("%FONT_HOST%", FONT_HOST), map: null };
    },
  };
}

// The executable stores every page file as a brotli stream; print what that costs, with the
// embedding's settings, so that growth shows at every build. Only once the files are written:
// a failed build still closes the bundle, over whatever the output folder holds.
function brotliSizes(): Plugin {
  let outDir = "";
  return {
    name: "tessaly-brotli-sizes",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    writeBundle() {
      const files = readdirSync(outDir, { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile())
        .map((entry) => join(entry.parentPath, entry.name));
      let total = 0;
      let script = 0;
      const lines: string[] = [];
      for (const file of files) {
        const size = brotliCompressSync(readFileSync(file), {
          params: {
            [constants.BROTLI_PARAM_QUALITY]: 11,
            [constants.BROTLI_PARAM_LGWIN]: 22,
          },
        }).length;
        total += size;
        lines.push(`\n  ${relative(outDir, file)} ${size}`);
        if (file.endsWith(".js")) script += size;
      }
      console.log(
        `page files (brotli, quality 11, window 22): ${files.length} files ${total} bytes, ` +
          `script bundle ${script} bytes` +
          lines.join(""),
      );
    },
  };
}

// package.json's build script loads this file with `--configLoader runner`, which Vite 8 warns
// is deprecated: the default loader bundles it into node_modules/.vite-temp, which a read-only
// checkout refuses, and the native one cannot load a TypeScript config on Node.js 20.
//
// The page is embedded in the executable: one script bundle and one stylesheet under
// /assets/, the favicon at the root, all written to the top-level dist/.
export default defineConfig({
  plugins: [threeSources(), fontHost(), react(), brotliSizes()],
  base: "/",
  // Vite keeps its cache and its build lock here (node_modules/.vite unless set): the build
  // puts it in its own tree, so that the checkout stays unwritten and build trees of one
  // checkout build the page side by side.
  cacheDir: process.env.TESSALY_VITE_CACHE_DIR,
  build: {
    // TESSALY_DIST_DIR lets a second checkout or a parallel build write elsewhere.
    outDir: process.env.TESSALY_DIST_DIR ?? "../dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    // One bundle by design: the executable embeds it whole.
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: { codeSplitting: false },
    },
  },
});
