// One browser and one server of the built page for a test file.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { launchChromium } from "./browser";
import { serveDist, type StaticServer } from "./staticServer";

export const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const dist = join(ui, "dist");

export interface BuiltPage {
  server: StaticServer;
  browser: Browser;
}

/**
 * The environment for building a page the tests drive: the test runner's
 * NODE_ENV ("test") would give React's development build, whose strict mode
 * runs every effect twice (a note read twice for one click, say).
 */
export function productionBuildEnv(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  return { ...process.env, NODE_ENV: "production", ...extra };
}

/** Builds the page when no build exists, serves it and starts Chromium around the file's tests. */
export function builtPageSuite(): BuiltPage {
  const suite = {} as BuiltPage;
  beforeAll(async () => {
    if (!existsSync(join(dist, "index.html"))) {
      execFileSync("npx", ["vite", "build", "--logLevel", "warn"], {
        cwd: ui,
        stdio: "inherit",
        env: productionBuildEnv(),
      });
    }
    suite.server = await serveDist(dist);
    suite.browser = await launchChromium();
  });
  afterAll(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

/**
 * Builds a page of tests/browser/fixtures (pills.html unless `page` names
 * another) into a fresh folder, which it answers.
 */
export function buildFixturePage(prefix: string, page?: string): string {
  const out = mkdtempSync(join(tmpdir(), prefix));
  execFileSync("npx", ["vite", "build", "-c", "tests/browser/fixtures/vite.config.ts"], {
    cwd: ui,
    stdio: "inherit",
    env: productionBuildEnv({ VENNO_FIXTURE_OUT: out, ...(page ? { VENNO_FIXTURE_PAGE: page } : {}) }),
  });
  return out;
}
