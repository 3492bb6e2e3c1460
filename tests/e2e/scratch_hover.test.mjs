import { after, before, describe, test } from "node:test";
import { Island, inputShape, makeDesktopProfile, movePointer, until } from "./harness.mjs";
import { islandWindow, pillBox, settle, settleSteady, windowGeometry } from "./window_island.mjs";
describe("scratch", () => {
  let profile, island, win;
  before(async () => {
    profile = await makeDesktopProfile({ screen: "800x600" });
    island = await Island.start(profile);
    win = await islandWindow(profile, island);
  });
  after(async () => { await island?.stop(); });
  test("re-hover", async () => {
    for (let i = 0; i < 12; i++) {
      const idle = await settleSteady(island, "idle", (b) => b.state === "idle" && b.shown);
      const t0 = Date.now();
      await movePointer(profile, 400, 23);
      try {
        await settleSteady(island, `hover ${i}`, async (b) => b.state === "hover" && (await inputShape(profile, win)).length > 0);
      } catch (e) {
        console.error("FAIL", i, JSON.stringify(await inputShape(profile, win)));
        await movePointer(profile, 402, 24);
        await settle(island, `hover after nudge ${i}`, (b) => b.state === "hover").then(() => console.error("nudge helped"), () => console.error("nudge no help"));
        throw e;
      }
      console.error("hovered", i, Date.now() - t0);
      await movePointer(profile, 5, 590);
      await until(async () => (await inputShape(profile, win)).length === 0, "click-through again once left");
    }
  });
});
