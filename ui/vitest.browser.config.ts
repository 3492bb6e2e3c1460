import { defineConfig } from "vitest/config";
import CountReporter from "./tests/support/countReporter.ts";

// Drives Debian's Chromium against the built page; one browser at a time.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    fileParallelism: false,
    // Generous: each test waits on Chromium, which a loaded machine slows down a lot.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 60_000 } },
    reporters: ["default", new CountReporter("ui-browser")],
  },
});
