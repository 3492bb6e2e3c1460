import { defineConfig } from "vite";

// The runtime of component previews (src/registry/preview/runtime.ts) as one
// classic script, which the page embeds as text into preview documents. It is
// built before the page, which imports it raw.
export default defineConfig({
  publicDir: false,
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  build: {
    outDir: "src/registry/preview/generated",
    emptyOutDir: true,
    target: "es2022",
    minify: true,
    lib: {
      entry: "src/registry/preview/runtime.ts",
      formats: ["iife"],
      name: "VennoPreviewRuntime",
      fileName: () => "runtime.js",
    },
  },
});
