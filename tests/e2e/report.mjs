// node --test reporter that writes {passed, failed, skipped} for
// tools/summary.py (leaf tests only: files and suites are not counted).
import { writeFileSync } from "node:fs";

export default async function* report(source) {
  const counts = { passed: 0, failed: 0, skipped: 0 };
  for await (const event of source) {
    if (event.type !== "test:pass" && event.type !== "test:fail") continue;
    const { data } = event;
    if (data.details?.type === "suite" || data.file === undefined || data.name === data.file) continue;
    if (data.skip || data.todo) counts.skipped++;
    else if (event.type === "test:pass") counts.passed++;
    else counts.failed++;
  }
  writeFileSync(process.env.VENNO_E2E_REPORT, JSON.stringify(counts) + "\n");
}
