// The island on desktops that scale or are narrow: the page's CSS px, GTK's
// units and X's device px must agree, or the pill is drawn off centre and
// the pointer misses it. Each desktop is one Xvfb with one island.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { Island, inputShape, makeDesktopProfile, movePointer, until } from "./harness.mjs";
import { expectedShape, islandWindow, pillBox, pixel, screenshot, settle, settleSteady, windowGeometry } from "./window_island.mjs";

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
    let profile, island, win, rest;
    const monitorWidth = Number(desktop.screen.split("x")[0]);

    before(async () => {
      profile = await makeDesktopProfile({ screen: desktop.screen, resources: desktop.resources });
      Object.assign(profile.env, desktop.env);
      island = await Island.start(profile);
      win = await islandWindow(profile, island);
      // The pill as it rests on a fresh start, before any hover.
      rest = await settle(island, "the pill at rest", (b) => b.state === "idle" && b.shown);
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

    test("a panel opened from the side of the hover bar, and the pill once it closed, sit centred on whole device px", async () => {
      const s = desktop.scale;
      const g = await windowGeometry(profile, win);
      // Device px on the screen; whole within what the engine's layout
      // units (1/64 px) can hold. An odd number of them across cannot be
      // centred closer than half of one.
      const placed = (what, b) => {
        const edges = [g.x + b.x * s, g.x + b.right * s, g.y + b.y * s, g.y + b.bottom * s];
        for (const edge of edges)
          assert.ok(Math.abs(edge - Math.round(edge)) < 0.05, `${what}: edges ${edges} on whole device px`);
        const centre = (edges[0] + edges[1]) / 2;
        assert.ok(Math.abs(centre - monitorWidth / 2) <= 0.55, `${what}: centred at ${centre}, monitor centre ${monitorWidth / 2}`);
      };
      const onScreen = (b, fx, fy) => ({ x: g.x + (b.x + b.w * fx) * s, y: g.y + (b.y + b.h * fy) * s });

      // Shrunk back from the last hover, which lingers a moment.
      const idle = await settle(island, "the pill at rest", (b) => b.state === "idle" && b.w === rest.w && b.h === rest.h);
      const middle = onScreen(idle, 0.5, 0.5);
      await movePointer(profile, middle.x, middle.y);
      // The state changes first, then the pill grows to it.
      const hovered = await settleSteady(island, "the hovered pill grown", (b) => b.state === "hover" && b.h > rest.h);
      // On the bar's left part, as a hand on its way to a button there: the
      // pill leans toward it.
      // Moving on until the page has seen it there: a motion that reaches
      // the window before its input shape does is not the page's.
      const side = onScreen(hovered, 0.2, 0.25);
      let step = 0;
      await until(async () => {
        await movePointer(profile, side.x + (step++ % 3), side.y);
        const b = await pillBox(island);
        return b && b.state === "hover" && b.x + b.w / 2 < hovered.x + hovered.w / 2 - 0.5;
      }, "the pill leaning");
      await island.execute("document.querySelector('.hover-bar [data-panel=\"clock\"]').click()");
      const open = await settleSteady(island, "the clock panel open", (b) => b.state === "panel" && b.h > hovered.h);
      placed("the open panel", open);

      // Closed from its close button, under the pointer.
      const close = await island.execute(`const r = document.querySelector('.island .panel-close').getBoundingClientRect();
        return { x: r.left, y: r.top, w: r.width, h: r.height, right: r.right, bottom: r.bottom };`);
      const button = onScreen(close, 0.5, 0.5);
      await movePointer(profile, button.x, button.y);
      await island.execute("document.querySelector('.island .panel-close').click()");
      await settle(island, "the panel closed", (b) => b.state !== "panel");
      await movePointer(profile, 5, 590);
      const back = await settleSteady(island, "the pill back at rest", (b) => b.state === "idle" && b.w === rest.w && b.h === rest.h);
      placed("the pill back at rest", back);
    });
  });
}
