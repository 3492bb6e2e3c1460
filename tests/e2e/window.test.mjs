// The island on a desktop of its own (Xvfb, openbox, a compositor), as X and
// the user see it: its window's flags and place, the pill drawn by WebKitGTK,
// the input shape that lets clicks through, and hover under the real pointer.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, fileContent, inputShape, makeDesktopProfile, movePointer, until, x11 } from "./harness.mjs";
import {
  expectedShape,
  islandWindow,
  pixel as pixelAt,
  screenshot as screenshotOf,
  settle as settlePill,
  windowGeometry,
} from "./window_island.mjs";

const SCREEN = { w: 1920, h: 1080 };

let island, profile, win;

const geometry = () => windowGeometry(profile, win);
const settle = (what, check) => settlePill(island, what, check);
const pixel = (x, y) => pixelAt(profile, x, y);
const screenshot = (name, origin) => screenshotOf(profile, name, origin);

before(async () => {
  profile = await makeDesktopProfile();
  // Stored before start: the island must come up where these say.
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(
    join(profile.dataDir, "settings.json"),
    JSON.stringify({ position: { anchor: "right", marginTop: 10, marginX: 24, customX: 0, monitor: 0 } }),
  );
  island = await Island.start(profile);
  win = await islandWindow(profile, island);
});
after(async () => {
  // Stopping the island removes the profile and with it the desktop.
  if (island) await island.stop();
  else profile?.remove();
});

test("the window is borderless, above the others, off the taskbar, 900 × 640 at the top edge", async () => {
  const props = await x11(profile, "xprop", "-id", win, "_NET_WM_STATE", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS");
  const states = props.match(/_NET_WM_STATE\(ATOM\) = (.*)/)[1].split(", ");
  for (const state of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"])
    assert.ok(states.includes(state), `${state} in ${states}`);
  assert.match(props, /_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0/, "no frame around it");
  // flags, functions, decorations: the decorations field is in force and empty.
  const motif = props.match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/)[1].split(", ").map(Number);
  assert.ok(motif[0] & 2, "decorations hint set");
  assert.equal(motif[2], 0, "no decorations");

  const g = await until(async () => {
    const g = await geometry();
    return g.viewable && g.x === SCREEN.w - 900 ? g : null;
  }, "the window at its stored place");
  assert.deepEqual(g, { x: SCREEN.w - 900, y: 0, w: 900, h: 640, viewable: true });

  // Another program's window, activated over it, stays below.
  const other = x11(profile, "xmessage", "-geometry", "1200x700+300+0", "otra ventana");
  other.catch(() => {});
  const otherId = (await until(() => x11(profile, "xdotool", "search", "--sync", "--class", "xmessage"), "the other window")).trim().split("\n")[0];
  try {
    await x11(profile, "xdotool", "windowactivate", "--sync", otherId);
    const stacking = await until(async () => {
      const ids = (await x11(profile, "xprop", "-root", "_NET_CLIENT_LIST_STACKING")).match(/0x[0-9a-f]+/g) ?? [];
      const mine = ids.indexOf(win), theirs = ids.indexOf(`0x${Number(otherId).toString(16)}`);
      return mine >= 0 && theirs >= 0 ? ids : null;
    }, "both windows in the stacking list");
    assert.equal(stacking.at(-1), win, `the island is topmost in ${stacking}`);
  } finally {
    await x11(profile, "xdotool", "windowkill", otherId).catch(() => {});
  }
});

test("the pill renders where the settings place it, and follows changes made through the settings store", async () => {
  const atStart = await settle("the pill at its stored place", (b) => b.shown && Math.round(b.right) === 900 - 24 && Math.round(b.y) === 10);
  assert.equal(atStart.state, "idle");
  assert.ok(atStart.w > 0 && atStart.h > 0);

  await until(() => island.execute("return window.__VENNO_TEST__.settings.getSnapshot().ready"), "the stored settings");
  const cases = [
    // [position, window x, where the pill must be]
    [{ anchor: "left", marginX: 40, marginTop: 6 }, 0, (b) => Math.round(b.x) === 40],
    [{ anchor: "custom", customX: 700, marginTop: 6 }, 250, (b) => Math.round(b.x + b.w / 2) === 450],
    [{ anchor: "custom", customX: 1900, marginTop: 6 }, 1020, (b) => Math.round(b.x + b.w / 2) === 880],
    [{ anchor: "center", marginX: 24, marginTop: 6 }, 510, (b) => Math.round(b.x + b.w / 2) === 450],
  ];
  for (const [position, x, placed] of cases) {
    const label = JSON.stringify(position);
    await island.execute(
      "window.__VENNO_TEST__.settings.update((s) => ({ ...s, position: { ...s.position, ...arguments[0] } }))",
      position,
    );
    await fileContent(
      join(profile.dataDir, "settings.json"),
      (d) => Object.entries(position).every(([k, v]) => d.position?.[k] === v),
      `${label} in settings.json`,
    );
    const g = await until(async () => {
      const g = await geometry();
      return g.x === x ? g : null;
    }, `the window at x ${x} for ${label}`);
    assert.deepEqual([g.y, g.w, g.h], [0, 900, 640], label);
    const box = await settle(`the pill placed for ${label}`, (b) => placed(b) && Math.round(b.y) === position.marginTop);
    assert.equal(box.state, "idle", label);
  }
});

test("the pill lets clicks through until hovered, then the real pointer grows it and back", async () => {
  const idle = await settle("the centred idle pill", (b) => b.state === "idle" && Math.round(b.x + b.w / 2) === 450);
  const origin = await geometry();
  assert.deepEqual(await inputShape(profile, win), [], "click-through: no input region while not hovered");

  // Transparent around the pill: the desktop shows through the window.
  const desktop = await pixel(origin.x + 20, 300);
  const beside = { x: origin.x + Math.round(idle.x) - 30, y: Math.round(idle.y + idle.h / 2) };
  const inside = { x: origin.x + Math.round(idle.x + 14), y: Math.round(idle.y + idle.h / 2) };
  await until(async () => (await pixel(beside.x, beside.y)) === desktop && (await pixel(inside.x, inside.y)) !== desktop,
    "the pill drawn on a transparent window");
  await screenshot("island-idle.png", origin);

  await island.execute(`
    window.__hoverSeen = [];
    window.__VENNO_HOST__.listen("island://hover", (v) => window.__hoverSeen.push(v));`);
  await movePointer(profile, inside.x, inside.y);
  await until(() => island.execute("return window.__hoverSeen.includes(true)"), "island://hover true on the page");
  const grown = await settle("the hovered pill", async (b) => {
    if (b.state !== "hover" || b.h <= idle.h) return false;
    // Settled: the core's input region is the box the page measured last.
    return JSON.stringify(await inputShape(profile, win)) === JSON.stringify(expectedShape(b));
  });
  assert.ok(Math.round(grown.w) >= Math.round(idle.w) && grown.h > idle.h, `grew from ${idle.w}×${idle.h} to ${grown.w}×${grown.h}`);
  assert.equal(Math.round(grown.y), Math.round(idle.y), "it grows downwards from the top");
  // The grown part is drawn, not only measured.
  const below = { x: inside.x, y: Math.round(idle.y + idle.h + (grown.h - idle.h) / 2) };
  await until(async () => (await pixel(below.x, below.y)) !== desktop, "the grown pill on screen");
  await screenshot("island-hover.png", origin);

  await movePointer(profile, origin.x + 20, 600);
  await until(() => island.execute("return window.__hoverSeen.at(-1) === false"), "island://hover false on the page");
  await until(async () => (await inputShape(profile, win)).length === 0, "the input region cleared");
  const back = await settle("the pill back at rest", (b) => b.state === "idle" && b.h === idle.h);
  assert.equal(Math.round(back.w), Math.round(idle.w));
});
