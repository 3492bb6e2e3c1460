import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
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

/**
 * Lets the page fetch and compile a lazily imported chunk (its scripts and
 * style sheets) while the entry script still waits, e.g. for the core's
 * stores: module preloads are fetched and parsed but never run.
 */
function preloadLazyChunk(source: string): Plugin {
  return {
    name: "venno-preload-lazy-chunk",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).filter((c) => c.type === "chunk");
        const root = chunks.find((c) => c.facadeModuleId?.endsWith(source));
        if (!root) throw new Error(`preloadLazyChunk: no chunk for ${source}`);
        const scripts = new Set<string>();
        const styles = new Set<string>();
        const visit = (fileName: string) => {
          const chunk = chunks.find((c) => c.fileName === fileName);
          if (!chunk || chunk.isEntry || scripts.has(fileName)) return;
          scripts.add(fileName);
          for (const css of chunk.viteMetadata?.importedCss ?? []) styles.add(css);
          chunk.imports.forEach(visit);
        };
        visit(root.fileName);
        return [
          ...[...scripts].map((f) => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${f}` },
            injectTo: "head" as const,
          })),
          ...[...styles].map((f) => ({
            tag: "link",
            attrs: { rel: "stylesheet", crossorigin: true, href: `/${f}` },
            injectTo: "head" as const,
          })),
        ];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), preloadLazyChunk("/src/IslandRoot.tsx")],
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
