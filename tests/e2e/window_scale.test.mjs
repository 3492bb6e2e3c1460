// The island on desktops that scale or are narrow: the page's CSS px, GTK's
// units and X's device px must agree, or the pill is drawn off centre and
// the pointer misses it. Each desktop is one Xvfb with one island.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { Island, inputShape, makeDesktopProfile, movePointer, until } from "./harness.mjs";
import { expectedShape, islandWindow, pixel, screenshot, settle, windowGeometry } from "./window_island.mjs";

const desktops = [
  // Fonts at 150 %: WebKitGTK zooms the page by the same factor.
  { name: "Xft.dpi 144", screen: "1920x1080", resources: "Xft.dpi: 144", scale: 1.5, window: { x: 285, w: 1350, h: 960 } },
  // 200 %: GTK doubles every unit; a 4K monitor is 1920 CSS px across.
  { name: "GDK_SCALE=2", screen: "3840x2160", env: { GDK_SCALE: "2" }, scale: 2, window: { x: 1020, w: 1800, h: 1280 } },
  // Narrower than the island: the window takes the monitor's width, no more.
  { name: "an 800-px screen", screen: "800x600", scale: 1, window: { x: 0, w: 800, h: 640 } },
];

for (const desktop of desktops) {
  describe(`on ${desktop.name}`, () => {
    let profile, island, win;
    const monitorWidth = Number(desktop.screen.split("x")[0]);

    before(async () => {
      profile = await makeDesktopProfile({ screen: desktop.screen, resources: desktop.resources });
      Object.assign(profile.env, desktop.env);
      island = await Island.start(profile);
      win = await islandWindow(profile, island);
    });
    after(async () => {
      if (island) await island.stop();
      else profile?.remove();
    });

    test("the pill is drawn at the monitor's centre; hovered, it grows and takes exactly its box grown by 4 px", async () => {
      const s = desktop.scale;
      const g = await until(async () => {
        const g = await windowGeometry(profile, win);
        return g.viewable && g.w === desktop.window.w ? g : null;
      }, `the window ${desktop.window.w} px wide`);
      assert.deepEqual(g, { ...desktop.window, y: 0, viewable: true });
      assert.ok(g.w <= monitorWidth, "no wider than the monitor");

      const idle = await settle(island, "the idle pill", (b) => b.state === "idle" && b.shown);
      assert.equal(g.w / idle.pageWidth, s, `${g.w} device px hold ${idle.pageWidth} CSS px`);
      const centre = g.x + (idle.x + idle.w / 2) * s;
      assert.ok(Math.abs(centre - monitorWidth / 2) <= 1, `pill centred at ${centre}, monitor centre ${monitorWidth / 2}`);
      assert.deepEqual(await inputShape(profile, win), [], "click-through at rest");

      // Drawn there too, not only measured.
      const inside = { x: g.x + Math.round((idle.x + 14) * s), y: g.y + Math.round((idle.y + idle.h / 2) * s) };
      const desktopColour = await pixel(profile, 5, g.y + Math.round((idle.bottom + 200) * s));
      await until(async () => (await pixel(profile, inside.x, inside.y)) !== desktopColour, "the pill on screen");
      await screenshot(profile, `island-${desktop.name.replace(/\W+/g, "-")}.png`, g, Math.min(g.w, 1800));

      // At the pill's centre, where the hovered pill leans neither way.
      await movePointer(profile, Math.round(centre), inside.y);
      const grown = await settle(island, "the hovered pill", async (b) => {
        if (b.state !== "hover" || b.h <= idle.h) return false;
        return JSON.stringify(await inputShape(profile, win)) === JSON.stringify(expectedShape(b, s));
      });
      assert.ok(grown.h > idle.h, `grew from ${idle.h} to ${grown.h}`);
      const grownCentre = g.x + (grown.x + grown.w / 2) * s;
      assert.ok(Math.abs(grownCentre - monitorWidth / 2) <= 1, `hovered pill centred at ${grownCentre}`);

      await movePointer(profile, 5, 590);
      await until(async () => (await inputShape(profile, win)).length === 0, "click-through again once left");
    });
  });
}
