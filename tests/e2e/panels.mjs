// The island as a person meets it on the shared display: its window once
// shown, and panels opened from the hover bar (the pointer rests on the pill,
// the bar appears, its button or the one in the "more" grid is pressed).
import { movePointer, until, x11 } from "./harness.mjs";
import { pillBox, settle } from "./window_island.mjs";

// The island's own top-level window once the foreground rules have shown it,
// with its place on the screen. GTK's small helper windows of a drag carry
// the program's name too; the island's is the largest.
export async function shownIslandWindow(island) {
  const pid = island.pid();
  if (!pid) throw new Error("the island's process is not running");
  return until(async () => {
    const ids = await x11(island.profile, "xdotool", "search", "--onlyvisible", "--pid", String(pid), "--name",
      "^Venno Island$").catch(() => "");
    let largest = null;
    for (const id of ids.trim().split("\n").filter(Boolean)) {
      const shell = await x11(island.profile, "xdotool", "getwindowgeometry", "--shell", id).catch(() => null);
      if (!shell) continue; // gone meanwhile
      const g = Object.fromEntries(shell.trim().split("\n").map((line) => line.split("=")));
      const win = { id, pid, x: Number(g.X), y: Number(g.Y), w: Number(g.WIDTH), h: Number(g.HEIGHT) };
      if (!largest || win.w * win.h > largest.w * largest.h) largest = win;
    }
    return largest;
  }, "the island window to be shown");
}

export async function openPanel(island, id) {
  const win = await shownIslandWindow(island);
  // The core's hover reports, newest last.
  await island.execute(`if (!window.__panelsHover) {
      window.__panelsHover = [];
      window.__VENNO_HOST__.listen("island://hover", (v) => window.__panelsHover.push(v));
    }`);
  // The pointer comes from away from the island: one left on it (on a panel
  // just closed, or a pill whose activity ended) keeps the pill from
  // settling. (The window may reach past the screen's edges.)
  const away = () =>
    movePointer(island.profile, Math.max(0, win.x) + 20, Math.max(0, win.y) + 600);
  await away();
  // At rest: the plain pill, the gamer statistics in its place, or the
  // pill of files held on the shelf. Its middle is taken afresh each time:
  // the pill may change size meanwhile (a notification grows it).
  const atRest = ["idle", "gamer", "held"];
  let x, y;
  const restOn = (box, dx = 0) => {
    const scale = win.w / box.pageWidth;
    x = Math.round(win.x + (box.x + box.w / 2) * scale);
    y = Math.round(win.y + (box.y + box.h / 2) * scale);
    return movePointer(island.profile, x + dx, y);
  };
  await restOn(await settle(island, "the pill at rest", (b) => atRest.includes(b.state) && b.shown));
  let misses = 0;
  await until(async () => {
    const step = await island.execute(
      `const id = arguments[0];
       const direct = document.querySelector('.hover-bar [data-panel="' + id + '"]');
       if (direct) { direct.click(); return "pressed"; }
       const more = document.querySelector('.hover-more');
       if (more && more.getAttribute('aria-expanded') !== 'true') more.click();
       return document.querySelector('.hover-bar') ? "bar" : "none";`,
      id,
    );
    if (step !== "none") return step === "pressed";
    // Moving, or the hover on its way: look again.
    const box = await pillBox(island);
    if (!box || !atRest.includes(box.state)) return false;
    // The hover ended before the button was pressed, or has not begun: rest
    // the pointer on the pill again, as a hand would.
    if (++misses % 8 !== 0) {
      await restOn(box, misses % 3);
      return false;
    }
    // Still nothing: the core may count the pointer as over the island all
    // along (it left and came back between two of its looks), so no hover
    // begins. Away until the core reports it gone, then back.
    await island.execute("window.__panelsHover.length = 0");
    await away();
    await until(() => island.execute("return window.__panelsHover.includes(false)"), "the pointer seen leaving", 3000)
      .catch(() => {}); // it was not over the island after all
    await restOn(box);
    return false;
  }, `the ${id} button in the hover bar`);
  return { x, y };
}
