import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is embedded in the executable: one script bundle and one stylesheet under
// /assets/, the favicon at the root, all written to the top-level dist/.
export default defineConfig({
  plugins: [react()],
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
