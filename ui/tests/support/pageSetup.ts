import { afterAll } from "vitest";
import { builtinEnvironments } from "vitest/runtime";

// The page of a file in the "page" environment (see pageEnvironment.ts);
// files that say `@vitest-environment node` get none.
if ((globalThis as { __vennoPageWanted?: boolean }).__vennoPageWanted) {
  const page = await builtinEnvironments.jsdom.setup(globalThis, {});
  afterAll(() => page.teardown(globalThis));
}
