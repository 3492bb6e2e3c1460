// Writes {passed, failed, skipped} for the run to $VENNO_RESULTS/<name>.report.json
// so the project's summary counts these cases with the others.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Reporter, TestModule } from "vitest/node";

export default class CountReporter implements Reporter {
  constructor(private readonly name: string) {}

  onTestRunEnd(modules: ReadonlyArray<TestModule>, unhandledErrors: ReadonlyArray<unknown>) {
    const dir = process.env.VENNO_RESULTS;
    if (!dir) return;
    let passed = 0;
    let failed = 0;
    let skipped = 0;
    for (const mod of modules) {
      let cases = 0;
      for (const test of mod.children.allTests()) {
        cases++;
        const state = test.result().state;
        if (state === "passed") passed++;
        else if (state === "failed") failed++;
        else skipped++;
      }
      // A file that failed to load ran no case but must not look green.
      if (cases === 0 && mod.state() === "failed") failed++;
    }
    failed += unhandledErrors.length;
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${this.name}.report.json`), JSON.stringify({ passed, failed, skipped }) + "\n");
  }
}
