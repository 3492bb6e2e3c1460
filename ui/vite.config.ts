import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import CountReporter from "./tests/support/countReporter.ts";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page is served from memory by the core; no inline scripts, so the
    // content security policy needs no hashes for module preload helpers.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    // A loaded machine can take seconds to import the island for the first time.
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // The suite runs beside the native and browser suites; half the cores keep
    // each worker's start within the runner's own minute on a busy machine.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    reporters: ["default", new CountReporter("ui-unit")],
  },
});
