import { defineConfig } from "vitest/config";

// Browser tests: the built dist/ in Debian's Chromium, driven by playwright-core.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
