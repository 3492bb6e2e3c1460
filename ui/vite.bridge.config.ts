import { defineConfig } from "vite";

// The shell's bridge script (src/ipc/bridgeEntry.ts) as one classic script
// without globals of its own, for the core to embed and inject. It goes
// beside the page's files, not among them: the page never loads it.
export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist-bridge",
    emptyOutDir: true,
    target: "es2022",
    minify: true,
    lib: {
      entry: "src/ipc/bridgeEntry.ts",
      formats: ["iife"],
      name: "VennoBridge",
      fileName: () => "bridge.js",
    },
  },
});
