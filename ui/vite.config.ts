import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import CountReporter from "./tests/support/countReporter.ts";

// The development flavour (tools/run --dev) loads the page from this server.
// Its policy is the program's, admitting what the dev server itself needs: its
// inline refresh preamble and the hot-reload socket on the same origin.
const DEV_ORIGIN = "127.0.0.1:1420";
const devPolicy = [
  "default-src 'self'",
  "img-src 'self' data: blob: https:",
  "media-src 'self' data: blob: https:",
  "style-src 'self' 'unsafe-inline'",
  `connect-src 'self' ipc: ws://${DEV_ORIGIN}`,
  "font-src 'self' data:",
  "frame-src http://127.0.0.1:*",
  "script-src 'self' 'unsafe-inline'",
].join("; ");

export default defineConfig({
  plugins: [react()],
  base: "/",
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
    headers: { "Content-Security-Policy": devPolicy },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page is served from memory by the core; no inline scripts, so the
    // content security policy needs no hashes for module preload helpers.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    // A jsdom page for every file, made as the file begins rather than as its
    // worker starts (see the environment's file). A file that needs no page
    // says `@vitest-environment node`: a page costs seconds on a busy machine.
    environment: "./tests/support/pageEnvironment.ts",
    setupFiles: ["./tests/support/pageSetup.ts"],
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    // A loaded machine can take half a minute to import a panel for the first
    // time; a test that truly hangs still fails.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // The suite runs beside the native and browser suites: half the cores.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    reporters: ["default", new CountReporter("ui-unit")],
  },
});
