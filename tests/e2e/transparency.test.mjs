// The island's window shows only what the page draws, and never a frame it
// drew before, on desktops with a compositor: whether the web view
// composites on the GPU or paints in software; and on one whose compositor
// starts and stops while the island runs. (Desktops without one:
// transparency_plain.test.mjs; what is checked: transparency.mjs.)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { Island, boundingShape, makeDesktopProfile, until } from "./harness.mjs";
import { BACKGROUND, describeDesktop } from "./transparency.mjs";
import { islandWindow, pillOutline, settle, shapeMismatch } from "./window_island.mjs";

describeDesktop({ name: "GPU compositing, with a compositor", compositing: "gpu", compositor: true });
describeDesktop({ name: "software compositing, with a compositor", compositing: "software", compositor: true });

describe("a compositor that starts and stops while the island runs", () => {
  let profile, island, win, compositor;

  before(async () => {
    profile = await makeDesktopProfile({ background: BACKGROUND, compositor: false });
    profile.env.VENNO_COMPOSITING = "gpu";
    island = await Island.start(profile);
    win = await islandWindow(profile, island);
  });
  after(async () => {
    if (compositor?.exitCode === null) compositor.kill("SIGTERM");
    if (island) await island.stop();
    else profile?.remove();
  });

  test("the window is cut to the pill's outline and opaque without one, whole and translucent with one", async () => {
    await settle(island, "the idle pill", (b) => b.state === "idle" && b.shown);
    const idle = await until(() => pillOutline(island), "the pill's outline");
    const opaque = () => island.execute("return document.documentElement.dataset.drawing === 'opaque'");
    let mismatch;
    const cut = async () => {
      mismatch = shapeMismatch(await boundingShape(profile, win), idle);
      return mismatch.count === 0 && (await opaque());
    };
    const report = () => `${mismatch?.count} px wrong, first ${JSON.stringify(mismatch?.wrong)}`;
    await until(cut, "the window cut to the pill's outline").catch((e) => assert.fail(`${e.message}: ${report()}`));

    compositor = spawn("xcompmgr", [], { env: { ...process.env, DISPLAY: profile.env.DISPLAY }, stdio: "ignore" });
    const whole = JSON.stringify([[0, 0, 900, 640]]);
    await until(async () => JSON.stringify(await boundingShape(profile, win)) === whole && !(await opaque()),
      "the whole window shown, translucent");

    const ended = new Promise((ok) => compositor.once("exit", ok));
    compositor.kill("SIGTERM");
    await ended;
    await until(cut, "the window cut again").catch((e) => assert.fail(`${e.message}: ${report()}`));
  });
});
