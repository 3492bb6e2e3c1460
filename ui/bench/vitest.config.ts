import { defineConfig } from "vitest/config";

// Benchmarks of front-end code against a peer measured in the same run
// (bench/rich_parse). They print ratios; they assert nothing.
export default defineConfig({
  test: { environment: "node", include: ["bench/**/*.bench.test.ts"], testTimeout: 1_800_000 },
});
