// The island's window is transparent except where the page draws: on a
// desktop of one known colour, every pixel of the window away from the pill
// is that colour, before a panel has opened and after it has closed again,
// whether the web view composites on the GPU or paints in software, and on a
// desktop with no compositor (where a window cannot be translucent at all).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, boundingShape, makeDesktopProfile, movePointer, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";
import { expectedShape, islandWindow, settle, windowGeometry } from "./window_island.mjs";

const BACKGROUND = "2d7d46";
const BG = [0x2d, 0x7d, 0x46];
const SCREEN = { w: 1920, h: 1080 };
// How far the pill's soft shadow reaches past its box, device px.
const SHADOW = 64;

const desktops = [
  { name: "GPU compositing, with a compositor", compositing: "gpu", compositor: true },
  { name: "software compositing, with a compositor", compositing: "software", compositor: true },
  { name: "software compositing, without a compositor", compositing: "software", compositor: false },
  { name: "GPU compositing, without a compositor", compositing: "gpu", compositor: false },
];

// The screen's pixels in a rectangle, as RGB bytes row by row.
function grab(profile, { x, y, w, h }) {
  return new Promise((ok, bad) =>
    execFile(
      "import",
      ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"],
      { env: profile.env, encoding: "buffer", maxBuffer: 64 * 1024 * 1024 },
      (error, stdout, stderr) => (error ? bad(new Error(`import: ${stderr || error.message}`)) : ok(stdout)),
    ),
  );
}

// The pixels of `area` (screen px) outside `keep` (screen px) that are not
// the desktop's colour: how many and the box around them.
function stray(pixels, area, keep) {
  let count = 0;
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (let row = 0; row < area.h; row++) {
    const y = area.y + row;
    for (let col = 0; col < area.w; col++) {
      const x = area.x + col;
      if (x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom) continue;
      const i = (row * area.w + col) * 3;
      // Allow for rounding in the compositor's blending, nothing more.
      if (BG.every((c, k) => Math.abs(pixels[i + k] - c) <= 2)) continue;
      count++;
      box.left = Math.min(box.left, x);
      box.top = Math.min(box.top, y);
      box.right = Math.max(box.right, x + 1);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  }
  return { count, box };
}

for (const desktop of desktops) {
  describe(`on a desktop of one colour, ${desktop.name}`, () => {
    let profile, island, win;

    before(async () => {
      profile = await makeDesktopProfile({ background: BACKGROUND, compositor: desktop.compositor });
      profile.env.VENNO_COMPOSITING = desktop.compositing;
      island = await Island.start(profile);
      win = await islandWindow(profile, island);
    });
    after(async () => {
      if (island) await island.stop();
      else profile?.remove();
    });

    // The window's part of the screen shows the desktop everywhere but
    // around the pill; waits for it, as frames reach the screen a little
    // after the page draws them.
    async function onlyThePill(what, pill, origin) {
      const area = {
        x: Math.max(0, origin.x),
        y: Math.max(0, origin.y),
        w: Math.min(SCREEN.w, origin.x + origin.w) - Math.max(0, origin.x),
        h: Math.min(SCREEN.h, origin.y + origin.h) - Math.max(0, origin.y),
      };
      const keep = {
        left: origin.x + pill.x - SHADOW,
        top: origin.y + pill.y - SHADOW,
        right: origin.x + pill.right + SHADOW,
        bottom: origin.y + pill.bottom + SHADOW,
      };
      let last, pixels;
      try {
        await until(async () => {
          pixels = await grab(profile, area);
          last = stray(pixels, area, keep);
          return last.count === 0;
        }, what, 20000);
      } catch (e) {
        const artifacts = process.env.VENNO_ARTIFACTS;
        if (artifacts && pixels) {
          mkdirSync(artifacts, { recursive: true });
          const name = `transparency-${desktop.compositing}-${desktop.compositor ? "composited" : "plain"}.ppm`;
          writeFileSync(join(artifacts, name), Buffer.concat([Buffer.from(`P6\n${area.w} ${area.h}\n255\n`), pixels]));
        }
        assert.fail(`${e.message}: ${last?.count} px away from the pill (${JSON.stringify(keep)}) ` +
          `are not the desktop's colour, within ${JSON.stringify(last?.box)}`);
      }
    }

    test("only the pill shows, at rest and after a panel has opened and closed", async () => {
      const origin = await until(async () => {
        const g = await windowGeometry(profile, win);
        return g.viewable ? g : null;
      }, "the window shown");
      const idle = await settle(island, "the idle pill", (b) => b.state === "idle" && b.shown);
      await onlyThePill("the desktop around the pill at rest", idle, origin);

      await openPanel(island, "clock");
      await until(() => island.execute("return !!document.querySelector('.panel-frame .panel-close')"), "the clock panel");
      // The panel must reach the screen, or its closing shows nothing.
      const open = await settle(island, "the open panel", (b) => b.h > idle.h * 3 && b.w > idle.w);
      const middle = { x: origin.x + Math.round(open.x + open.w / 2), y: origin.y + Math.round(open.y + open.h / 2) };
      await until(async () => {
        const px = await grab(profile, { ...middle, w: 1, h: 1 });
        return !BG.every((c, k) => Math.abs(px[k] - c) <= 2);
      }, "the open panel on screen");

      await island.execute("document.querySelector('.panel-frame .panel-close').click()");
      await until(async () => !(await island.execute("return !!document.querySelector('.panel-frame')")), "the panel closed");
      // Away from the island, so the pill rests rather than hovers.
      await movePointer(profile, origin.x + 20, origin.y + origin.h + 100);
      const back = await settle(island, "the pill back at rest", (b) => b.state === "idle" && b.shown && b.h === idle.h);
      await onlyThePill("the desktop around the pill once the panel closed", back, origin);
    });
  });
}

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

  test("the window is cut to the pill without one and whole with one", async () => {
    const idle = await settle(island, "the idle pill", (b) => b.state === "idle" && b.shown);
    const cut = JSON.stringify(expectedShape(idle));
    const shape = async () => JSON.stringify(await boundingShape(profile, win));
    await until(async () => (await shape()) === cut, `the window cut to ${cut}`);

    compositor = spawn("xcompmgr", [], { env: { ...process.env, DISPLAY: profile.env.DISPLAY }, stdio: "ignore" });
    const whole = JSON.stringify([[0, 0, 900, 640]]);
    await until(async () => (await shape()) === whole, "the whole window shown");

    const ended = new Promise((ok) => compositor.once("exit", ok));
    compositor.kill("SIGTERM");
    await ended;
    await until(async () => (await shape()) === cut, "the window cut again");
  });
});
