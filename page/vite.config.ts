import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is embedded in the executable: one script bundle and one stylesheet under
// /assets/, the favicon at the root, all written to the top-level dist/.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "../dist",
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
