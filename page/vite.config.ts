import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The web-font service the stylesheet imports its two families from. Without network the
// request fails and the fallback fonts of the stylesheet's stacks stay in place.
export const FONT_HOST = "fonts.googleapis.com";

function fontHost(): Plugin {
  return {
    name: "tessaly-font-host",
    enforce: "pre",
    transform(code, id) {
      if (!id.endsWith(".css") || !code.includes("%FONT_HOST%")) return null;
      return { code: code.replaceAll("%FONT_HOST%", FONT_HOST), map: null };
    },
  };
}

// The page is embedded in the executable: one script bundle and one stylesheet under
// /assets/, the favicon at the root, all written to the top-level dist/.
export default defineConfig({
  plugins: [fontHost(), react()],
  base: "/",
  build: {
    // TESSALY_DIST_DIR lets a second checkout or a parallel build write elsewhere.
    outDir: process.env.TESSALY_DIST_DIR ?? "../dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: { codeSplitting: false },
    },
  },
});
