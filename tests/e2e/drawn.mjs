// What the screen shows of one element of the island's page: the pixels a
// person sees, taken from the screen where the page's element lies, for the
// looks the engine draws itself (form controls) that no computed style tells.
import { execFile } from "node:child_process";
import { until } from "./harness.mjs";
import { islandWindow, windowGeometry } from "./window_island.mjs";

// The element's box in CSS px and the page's width, scrolled into its
// panel's view, once it stands still over a few display frames.
function steadyBox(island, selector, index) {
  return until(
    () =>
      island.run(
        `const el = document.querySelectorAll(args[0])[args[1]];
         if (!el) return null;
         el.scrollIntoView({ block: "nearest", inline: "nearest" });
         const read = () => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
         const first = read();
         for (let i = 0; i < 3; i++) await new Promise((ok) => requestAnimationFrame(ok));
         const box = read();
         return box.every((v, i) => v === first[i]) && box[2] > 0 ? [...box, innerWidth] : null;`,
        selector,
        index,
      ),
    `${selector} #${index} standing still`,
  );
}

// The screen's RGB bytes, row by row, over the element number `index` that
// `selector` finds (its edges left out, where it blends with what is around
// it), once two grabs in a row agree: frames reach the screen a little after
// the page draws them.
export async function drawnPixels(island, selector, index = 0) {
  const { profile } = island;
  const win = await windowGeometry(profile, await islandWindow(profile, island));
  const [left, top, width, height, pageWidth] = await steadyBox(island, selector, index);
  const scale = win.w / pageWidth;
  const x = Math.ceil(win.x + left * scale) + 1;
  const y = Math.ceil(win.y + top * scale) + 1;
  const w = Math.floor(win.x + (left + width) * scale) - 1 - x;
  const h = Math.floor(win.y + (top + height) * scale) - 1 - y;
  const grab = () =>
    new Promise((ok, bad) =>
      execFile(
        "import",
        ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"],
        { env: profile.env, encoding: "buffer", maxBuffer: 64 << 20 },
        (error, stdout, stderr) => (error ? bad(new Error(`import: ${stderr || error.message}`)) : ok(stdout)),
      ),
    );
  let last = null;
  return until(async () => {
    const now = await grab();
    const same = last !== null && now.equals(last);
    last = now;
    return same ? { width: w, height: h, data: now } : null;
  }, `${selector} #${index} on the screen`);
}

// The mean colour of pixels as [r, g, b].
export function meanColour({ data }) {
  const sum = [0, 0, 0];
  for (let i = 0; i < data.length; i += 3) for (let k = 0; k < 3; k++) sum[k] += data[i + k];
  return sum.map((s) => Math.round(s / (data.length / 3)));
}

// The contrast ratio of a text colour ([r, g, b] or [r, g, b, alpha]) on a
// background, as WCAG defines it (1 to 21).
export function contrast(text, b) {
  const alpha = text[3] ?? 1;
  const a = b.map((c, k) => alpha * text[k] + (1 - alpha) * c);
  const luminance = ([r, g, b]) => {
    const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}
