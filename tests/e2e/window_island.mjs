// What the window tests read off the island on its own desktop: its X
// window, where X has it, the pill as the page draws it, and the input shape
// the core should give it.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { until, x11 } from "./harness.mjs";

// The island's window: the one window of its process the window manager
// manages.
export function islandWindow(profile, island) {
  const pid = island.pid();
  return until(async () => {
    const list = await x11(profile, "xprop", "-root", "_NET_CLIENT_LIST");
    for (const id of list.match(/0x[0-9a-f]+/g) ?? []) {
      const props = await x11(profile, "xprop", "-id", id, "_NET_WM_PID", "WM_CLASS");
      if (props.includes(`= ${pid}`) && props.includes('"venno-island"')) return id;
    }
    return null;
  }, "the island's window");
}

// Where X has the window, in device px.
export async function windowGeometry(profile, win) {
  const text = await x11(profile, "xwininfo", "-id", win);
  const field = (name) => Number(text.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    w: field("Width"),
    h: field("Height"),
    viewable: /Map State: IsViewable/.test(text),
  };
}

// The pill's box in the page (CSS px from the window's top-left corner),
// once it stands still over a few display frames; null while it moves.
export function pillBox(island) {
  return island.run(`
    const el = document.querySelector('.island');
    if (!el) return null;
    const read = () => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const first = read();
    for (let i = 0; i < 3; i++) await new Promise((ok) => requestAnimationFrame(ok));
    const [x, y, right, bottom] = read();
    if ([x, y, right, bottom].some((v, i) => v !== first[i])) return null;
    const style = getComputedStyle(el);
    return { x, y, w: right - x, h: bottom - y, right, bottom, state: el.dataset.state, pageWidth: innerWidth,
             shown: style.visibility === 'visible' && style.display !== 'none' && Number(style.opacity) > 0 };`);
}

// The pill once `check` accepts it.
export async function settle(island, what, check) {
  let last;
  try {
    return await until(async () => {
      const box = (last = await pillBox(island));
      return box && box.w > 0 && (await check(box)) ? box : null;
    }, what);
  } catch (e) {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`);
  }
}

// The input shape the core derives from the page's hit rectangle: that
// rectangle grown by 4 CSS px on each side, in the window's device px
// (`scale` of them per CSS px), whole pixels covering it.
export function expectedShape(box, scale = 1) {
  const left = Math.floor((box.x - 4) * scale);
  const top = Math.floor(Math.max(box.y - 4, -50) * scale);
  return [[left, top, Math.ceil((box.right + 4) * scale) - left + 1, Math.ceil((box.bottom + 4) * scale) - top + 1]];
}

// The colour of one screen pixel as "r,g,b".
export async function pixel(profile, x, y) {
  const out = await x11(profile, "import", "-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-");
  const m = out.match(/\((\d+),(\d+),(\d+)/);
  return m ? `${m[1]},${m[2]},${m[3]}` : out;
}

// The top of the island's window, for a person to look at.
export async function screenshot(profile, name, origin, width = 900) {
  const artifacts = process.env.VENNO_ARTIFACTS;
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  await x11(profile, "import", "-window", "root", "-crop", `${width}x220+${origin.x}+${origin.y}`, "+repage", join(artifacts, name));
}
