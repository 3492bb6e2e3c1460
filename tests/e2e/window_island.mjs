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

// As settle, once the box has come to rest there too: the same box twice
// running (a state changes before the island has grown or shrunk to it).
export async function settleSteady(island, what, check) {
  let before = null;
  return settle(island, what, async (b) => {
    const same = before !== null && ["x", "y", "w", "h"].every((k) => b[k] === before[k]);
    before = b;
    return same && (await check(b));
  });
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

// The island's box as pillBox has it, with its corner radii (top-left,
// top-right, bottom-right, bottom-left) in CSS px as drawn.
export async function pillOutline(island) {
  const box = await pillBox(island);
  if (!box) return null;
  const radii = await island.execute(`
    const el = document.querySelector('.island'), r = el.getBoundingClientRect(), style = getComputedStyle(el);
    const corner = (v) => {
      const [h, w = h] = v.split(' ');
      const px = (t, side) => (t.endsWith('%') ? (parseFloat(t) / 100) * side : parseFloat(t)) || 0;
      return Math.min(px(h, r.width), px(w, r.height));
    };
    return [style.borderTopLeftRadius, style.borderTopRightRadius, style.borderBottomRightRadius,
            style.borderBottomLeftRadius].map(corner);`);
  return { ...box, radii };
}

// Whether a point (device px) lies inside the rounded box (CSS px, `scale`
// device px each, its corners as CSS draws them).
export function roundedContains(outline, scale = 1) {
  const left = outline.x * scale, top = outline.y * scale;
  const right = outline.right * scale, bottom = outline.bottom * scale;
  // Radii as CSS shrinks them when two on one side would overlap.
  let f = 1;
  const [tl, tr, br, bl] = outline.radii.map((r) => Math.max(0, r) * scale);
  for (const [side, a, b] of [[right - left, tl, tr], [bottom - top, tr, br], [right - left, br, bl], [bottom - top, bl, tl]])
    if (a + b > side) f = Math.min(f, side / (a + b));
  const [r0, r1, r2, r3] = [tl, tr, br, bl].map((r) => r * f);
  return (x, y) => {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const corners = [
      [left + r0, top + r0, r0, x < left + r0 && y < top + r0],
      [right - r1, top + r1, r1, x > right - r1 && y < top + r1],
      [right - r2, bottom - r2, r2, x > right - r2 && y > bottom - r2],
      [left + r3, bottom - r3, r3, x < left + r3 && y > bottom - r3],
    ];
    return corners.every(([cx, cy, r, here]) => !here || Math.hypot(x - cx, y - cy) <= r);
  };
}

// The rounded box moved `inset` CSS px in on every side.
export function insetOutline(outline, inset) {
  return {
    ...outline,
    x: outline.x + inset,
    y: outline.y + inset,
    right: outline.right - inset,
    bottom: outline.bottom - inset,
    radii: outline.radii.map((r) => Math.max(0, r - inset)),
  };
}

// The pixels where an X shape ([[x, y, w, h], ...], device px) and the
// rounded box (CSS px, `scale` device px each) disagree: the shape must
// hold exactly the pixels whose centres lie inside the box's rounded
// outline. How many, and the first few.
export function shapeMismatch(rects, outline, scale = 1) {
  const inside = roundedContains(outline, scale);
  const left = outline.x * scale, top = outline.y * scale;
  const right = outline.right * scale, bottom = outline.bottom * scale;
  const inShape = (x, y) => rects.some(([rx, ry, rw, rh]) => x >= rx && x < rx + rw && y >= ry && y < ry + rh);
  const wrong = [];
  let count = 0;
  for (let y = Math.floor(top) - 4; y < Math.ceil(bottom) + 4; y++)
    for (let x = Math.floor(left) - 4; x < Math.ceil(right) + 4; x++)
      if (inside(x + 0.5, y + 0.5) !== inShape(x, y)) {
        count++;
        if (wrong.length < 8) wrong.push([x, y]);
      }
  // Nothing of the shape may lie away from the box either.
  for (const [rx, ry, rw, rh] of rects)
    if (rx < Math.floor(left) - 4 || ry < Math.floor(top) - 4 || rx + rw > Math.ceil(right) + 4 || ry + rh > Math.ceil(bottom) + 4) {
      count++;
      if (wrong.length < 8) wrong.push([rx, ry, rw, rh]);
    }
  return { count, wrong };
}
