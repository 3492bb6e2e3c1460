import type { Environment } from "vitest/runtime";

// The unit files' environment: a jsdom page, as vitest's own "jsdom" gives,
// but made by pageSetup.ts as each file begins. Vitest allows a worker a
// fixed minute to set up its environment, and a busy machine can spend that
// on jsdom alone; a setup file runs without that limit. Modules are still
// prepared for a browser, as for "jsdom".
const page: Environment = {
  name: "page",
  viteEnvironment: "client",
  setup(global) {
    global.__vennoPageWanted = true;
    return {
      teardown(global) {
        delete global.__vennoPageWanted;
      },
    };
  },
};

export default page;
