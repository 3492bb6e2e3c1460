// What the transparency tests share: a desktop of one known colour and the
// island on it, looked at as the screen shows it (see transparency.test.mjs).
//  - Every pixel of the window away from the pill is the desktop's colour,
//    before panels have opened and after they have closed again; where the
//    window cannot be translucent, right up to the pill's edge.
//  - The resting pill and the pixels around it are the same, pixel for
//    pixel, before and after a round of panels.
//  - Liquid Glass, translucent itself: a page of Ajustes shows the same
//    pixels before and after switching pages and scrolling them (one copy of
//    each text, nothing of the pages in between).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, makeDesktopProfile, movePointer, until, x11 } from "./harness.mjs";
import { openPanel } from "./panels.mjs";
import { insetOutline, islandWindow, pillOutline, roundedContains, settle, windowGeometry } from "./window_island.mjs";

export const BACKGROUND = "2d7d46";
const BG = [0x2d, 0x7d, 0x46];
const SCREEN = { w: 1920, h: 1080 };
// How far the pill's soft shadow reaches past its box, device px.
const SHADOW = 64;
// How far the same island may differ from one drawing to the next: by more
// than `shade` levels in no more than `share` of its pixels. Painting in
// software the engine draws it to the same pixels within a level or two.
// Compositing on the GPU it may antialias the rounded outline (up to 21
// levels seen) and native controls such as a slider's thumb (a few dozen
// pixels) apart from one drawing to the next. An earlier frame left on
// screen differs by far more, over far more pixels.
const SAME = { software: { shade: 4, share: 0 }, gpu: { shade: 24, share: 0.001 } };

// The pixels of `area` in which two looks at it differ by more than the
// drawing's own variation, and whether they are few enough to be the same.
function compare(before, after, area, compositing, within = () => true) {
  const { shade, share } = SAME[compositing];
  const differ = count(after, area, (i, x, y) =>
    within(x, y) && [0, 1, 2].some((k) => Math.abs(after[i + k] - before[i + k]) > shade));
  return { ...differ, same: differ.count <= Math.floor(share * area.w * area.h) };
}
// Panels of different sizes, each opened and closed in turn: a shorter one
// after a taller, a narrower after a wider.
const ROUND = ["settings", "system", "compressor", "clock"];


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

// The screen's part of a rectangle (screen px).
function onScreen({ x, y, w, h }) {
  const left = Math.max(0, x), top = Math.max(0, y);
  return { x: left, y: top, w: Math.min(SCREEN.w, x + w) - left, h: Math.min(SCREEN.h, y + h) - top };
}

// The box around the pixels of `area` (RGB rows) for which `differs(i, x, y)`
// holds, i the byte offset, and how many there are.
function count(pixels, area, differs) {
  let n = 0;
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (let row = 0; row < area.h; row++) {
    const y = area.y + row;
    for (let col = 0; col < area.w; col++) {
      const x = area.x + col;
      if (!differs((row * area.w + col) * 3, x, y)) continue;
      n++;
      box.left = Math.min(box.left, x);
      box.top = Math.min(box.top, y);
      box.right = Math.max(box.right, x + 1);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  }
  return { count: n, box };
}

// Allow for rounding in the compositor's blending, nothing more.
const desktopColour = (pixels, i) => BG.every((c, k) => Math.abs(pixels[i + k] - c) <= 2);

function keepArtifact(name, area, pixels) {
  const artifacts = process.env.VENNO_ARTIFACTS;
  if (!artifacts || !pixels) return;
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), Buffer.concat([Buffer.from(`P6\n${area.w} ${area.h}\n255\n`), pixels]));
}

// The tests of one desktop: `compositing` "gpu" or "software", `compositor`
// whether one runs.
export function describeDesktop(desktop) {
  describe(`on a desktop of one colour, ${desktop.name}`, () => {
    let profile, island, win, origin;
    const translucent = desktop.compositing === "gpu" && desktop.compositor;
    const tag = `${desktop.compositing}-${desktop.compositor ? "composited" : "plain"}`;

    before(async () => {
      profile = await makeDesktopProfile({ background: BACKGROUND, compositor: desktop.compositor });
      profile.env.VENNO_COMPOSITING = desktop.compositing;
      // The pill without the avatar, whose eyes move on their own: the same
      // pill shows the same pixels.
      mkdirSync(profile.dataDir, { recursive: true });
      writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify({ ai: { enabled: false } }));
      island = await Island.start(profile);
      win = await islandWindow(profile, island);
      origin = await until(async () => {
        const g = await windowGeometry(profile, win);
        return g.viewable ? g : null;
      }, "the window shown");
    });
    after(async () => {
      if (island) await island.stop();
      else profile?.remove();
    });

    // The window's part of the screen shows the desktop everywhere but on
    // the pill (and its shadow, where that can show); waits for it, as
    // frames reach the screen a little after the page draws them.
    async function onlyThePill(what, pill) {
      const margin = translucent ? SHADOW : 0;
      const area = onScreen(origin);
      const keep = {
        left: origin.x + pill.x - margin,
        top: origin.y + pill.y - margin,
        right: origin.x + pill.right + margin,
        bottom: origin.y + pill.bottom + margin,
      };
      let last, pixels;
      try {
        await until(async () => {
          pixels = await grab(profile, area);
          last = count(pixels, area, (i, x, y) =>
            !(x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom) && !desktopColour(pixels, i));
          return last.count === 0;
        }, what, 20000);
      } catch (e) {
        keepArtifact(`transparency-${tag}.ppm`, area, pixels);
        assert.fail(`${e.message}: ${last?.count} px away from the pill (${JSON.stringify(keep)}) ` +
          `are not the desktop's colour, within ${JSON.stringify(last?.box)}`);
      }
    }

    // The screen around the pill once two looks in a row agree.
    async function steady(area, what) {
      let previous = null;
      return until(async () => {
        const pixels = await grab(profile, area);
        const same = previous && pixels.equals(previous);
        previous = pixels;
        return same ? pixels : null;
      }, what);
    }

    async function restingPill(what, like) {
      // Away from the island, so the pill rests rather than hovers.
      await movePointer(profile, origin.x + 20, origin.y + origin.h + 100);
      return settle(island, what, (b) => b.state === "idle" && b.shown && (!like || (b.w === like.w && b.h === like.h)));
    }

    async function openAndClose(id) {
      await openPanel(island, id);
      await until(() => island.execute("return !!document.querySelector('.island .panel-close, .island .set-head .icon-btn')"),
        `the ${id} panel`);
      // The panel must reach the screen, or its closing shows nothing.
      const open = await settle(island, `the ${id} panel open`, (b) => b.state === "panel");
      const middle = { x: origin.x + Math.round(open.x + 40), y: origin.y + Math.round(open.y + open.h / 2) };
      await until(async () => !desktopColour(await grab(profile, { ...middle, w: 1, h: 1 }), 0), `the ${id} panel on screen`);
      await island.execute("document.querySelector('.island .panel-close, .island .set-head .icon-btn').click()");
      await until(async () => (await pillBox()).state !== "panel", `the ${id} panel closed`);
    }
    const pillBox = () => settle(island, "the pill", () => true);

    test("only the pill shows, and the same pill, before and after a round of panels", async () => {
      const idle = await restingPill("the idle pill");
      await onlyThePill("the desktop around the pill at rest", idle);
      const around = onScreen({
        x: origin.x + Math.floor(idle.x) - SHADOW,
        y: origin.y + Math.floor(idle.y) - SHADOW,
        w: Math.ceil(idle.w) + 2 * SHADOW,
        h: Math.ceil(idle.h) + 2 * SHADOW,
      });
      const first = await steady(around, "the pill at rest on screen");

      for (const id of ROUND) await openAndClose(id);

      const back = await restingPill("the pill back at rest", idle);
      assert.deepEqual([back.x, back.y, back.w, back.h], [idle.x, idle.y, idle.w, idle.h], "back where it was");
      let last, pixels;
      try {
        await until(async () => {
          pixels = await grab(profile, around);
          last = compare(first, pixels, around, desktop.compositing);
          return last.same;
        }, "the pill as it was before the panels", 20000);
      } catch (e) {
        keepArtifact(`pill-before-${tag}.ppm`, around, first);
        keepArtifact(`pill-after-${tag}.ppm`, around, pixels);
        assert.fail(`${e.message}: ${last?.count} px differ within ${JSON.stringify(last?.box)}`);
      }
      await onlyThePill("the desktop around the pill once the panels closed", back);
    });

    test("Liquid Glass shows Ajustes as it was, after switching its pages and scrolling them", async () => {
      await until(() => island.execute("return window.__VENNO_TEST__.settings.getSnapshot().ready"), "the stored settings");
      await island.execute(
        "window.__VENNO_TEST__.settings.update((s) => ({ ...s, theme: { ...s.theme, id: 'liquid' } }))");
      await until(() => island.execute("return document.documentElement.classList.contains('theme-liquid')"),
        "the Liquid Glass theme");
      await openPanel(island, "settings");
      await until(() => island.execute("return document.querySelectorAll('.set-nav-btn').length > 3"), "Ajustes");
      await settle(island, "Ajustes open", (b) => b.state === "panel");

      // As a hand does it: pages clicked in the list, scrolled with the wheel.
      const centre = (selector, index = 0) => island.execute(`const el = document.querySelectorAll(arguments[0])[arguments[1]];
        const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, selector, index);
      const pointAt = async ([x, y]) => movePointer(profile, origin.x + x, origin.y + y);
      const scrollTop = () => island.execute("return document.querySelector('.set-body').scrollTop");
      // The page's scroll once it stands still for a few frames.
      const scrolled = () => island.run(`const body = document.querySelector('.set-body');
        const at = body.scrollTop;
        for (let i = 0; i < 4; i++) await new Promise((ok) => requestAnimationFrame(ok));
        return body.scrollTop === at ? { at } : null;`);
      const show = (index) =>
        until(async () => {
          await pointAt(await centre(".set-nav-btn", index));
          await x11(profile, "xdotool", "click", "1");
          return island.execute(
            "return document.querySelectorAll('.set-nav-btn')[arguments[0]].getAttribute('aria-current') === 'page'", index);
        }, `page ${index} of Ajustes shown`);

      // The first page as a person first sees it, the pointer resting on
      // the title, where nothing lights up under it.
      await show(0);
      const panel = await until(() => pillOutline(island), "the outline of Ajustes");
      const area = {
        x: origin.x + Math.floor(panel.x),
        y: origin.y + Math.floor(panel.y),
        w: Math.ceil(panel.right) - Math.floor(panel.x),
        h: Math.ceil(panel.bottom) - Math.floor(panel.y),
      };
      const rest = async (what) => {
        await pointAt(await centre(".set-title"));
        await until(scrolled, "the page at rest");
        return steady(area, what);
      };
      const first = await rest("Ajustes on screen");

      for (const index of [1, 2, 3]) {
        await show(index);
        for (const [button, clicks] of [[5, 6], [4, 3]]) {
          const from = (await until(scrolled, "the page at rest")).at;
          await pointAt(await centre(".set-body"));
          await x11(profile, "xdotool", "click", "--repeat", String(clicks), "--delay", "80", String(button));
          // A page too short to scroll stays where it is.
          const tall = await island.execute("const b = document.querySelector('.set-body'); return b.scrollHeight > b.clientHeight + 1");
          if (tall) await until(async () => (await scrollTop()) !== from, `page ${index} scrolled`);
        }
      }
      await until(scrolled, "the page at rest");
      await show(0);
      const back = await until(() => pillOutline(island), "the outline of Ajustes");
      assert.deepEqual([back.x, back.y, back.w, back.h], [panel.x, panel.y, panel.w, panel.h], "Ajustes where it was");

      // Inside the island's edge (its outline and border ring are the pill
      // test's), the same page shows the same pixels: nothing is left of the
      // pages and scroll positions in between.
      const inner = roundedContains(insetOutline(panel, 3));
      const again = await rest("Ajustes on screen again");
      const left = compare(first, again, area, desktop.compositing, (x, y) => inner(x - origin.x + 0.5, y - origin.y + 0.5));
      if (!left.same) {
        keepArtifact(`liquid-before-${tag}.ppm`, area, first);
        keepArtifact(`liquid-after-${tag}.ppm`, area, again);
        assert.fail(`${left.count} px of Ajustes differ from the same page before, within ${JSON.stringify(left.box)}`);
      }
    });
  });
}

