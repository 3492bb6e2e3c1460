// The island as a person meets it on the shared display: its window once
// shown, and panels opened from the hover bar (the pointer rests on the pill,
// the bar appears, its button or the one in the "more" grid is pressed).
import { until, x11 } from "./harness.mjs";
import { settle } from "./window_island.mjs";

// The island's own top-level window once the foreground rules have shown it,
// with its place on the screen.
export async function shownIslandWindow(island) {
  const pid = island.pid();
  if (!pid) throw new Error("the island's process is not running");
  const id = await until(
    () =>
      x11(island.profile, "xdotool", "search", "--onlyvisible", "--pid", String(pid), "--name", "^Venno Island$")
        .then((out) => out.trim().split("\n")[0])
        .catch(() => null),
    "the island window to be shown",
  );
  const shell = await x11(island.profile, "xdotool", "getwindowgeometry", "--shell", id);
  const geometry = Object.fromEntries(shell.trim().split("\n").map((line) => line.split("=")));
  return { id, pid, x: Number(geometry.X), y: Number(geometry.Y), w: Number(geometry.WIDTH) };
}

export async function openPanel(island, id) {
  const win = await shownIslandWindow(island);
  const idle = await settle(island, "the idle pill", (b) => b.state === "idle" && b.shown);
  const scale = win.w / idle.pageWidth;
  const x = Math.round(win.x + (idle.x + idle.w / 2) * scale);
  const y = Math.round(win.y + (idle.y + idle.h / 2) * scale);
  const rest = (dx = 0) => x11(island.profile, "xdotool", "mousemove", "--sync", String(x + dx), String(y));
  await rest();
  let nudge = 0;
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
    // The hover ended before the button was pressed, or has not begun: rest
    // the pointer on the pill again, as a hand would.
    if (step === "none") await rest(++nudge % 3);
    return step === "pressed";
  }, `the ${id} button in the hover bar`);
  return { x, y };
}
