// A bar's fill that eases to a new width as a CSS `ease` transition would,
// drawn in as few frames as the pixels it covers need. Without a GPU every
// frame the engine draws costs a repaint and a composite of the whole window,
// and a polled figure changes a little at every poll: a smooth 0.4-s
// transition draws some 24 frames for a bar that moves two pixels. Here a move
// gets one frame per step of a few pixels, the first frame after the ease
// reaches it; a change the bar cannot show (under half a pixel) gets none.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

/** On-screen pixels one step of the fill covers. */
export const BAR_PX_PER_STEP = 3;
/** A change smaller than this many pixels is not drawn; the next one starts from what is. */
export const BAR_MIN_PX = 0.5;

// CSS `ease`: cubic-bezier(0.25, 0.1, 0.25, 1).
const bezier = (a: number, b: number, t: number) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;

const timesCache = new Map<number, number[]>();

/**
 * The fractions of the duration at which `ease` first reaches each further
 * nth of its way; the first at once.
 */
export function easeStepFractions(n: number): number[] {
  const known = timesCache.get(n);
  if (known) return known;
  const out = [0];
  let t = 0;
  for (let i = 1; i < n; i++) {
    while (t < 1 && bezier(0.1, 1, t) < i / n) t += 1 / 2000;
    out.push(Math.round(bezier(0.25, 0.25, t) * 1000) / 1000);
  }
  timesCache.set(n, out);
  return out;
}

const percentText = (v: number) => `${Math.round(v * 100) / 100}%`;

/** One fill's width (a percentage of its track), moved in steps. */
export class SteppedWidth {
  private shown: number | null = null;
  private timers: ReturnType<typeof setTimeout>[] = [];
  private frame: number | null = null;

  to(el: HTMLElement | null, percent: number, ms: number) {
    this.stop();
    if (!el) return;
    const from = this.shown;
    // The track's width; none yet (not laid out) means the move cannot be measured.
    const track = el.parentElement?.clientWidth ?? 0;
    const px = from === null ? 0 : (Math.abs(percent - from) / 100) * track;
    if (from !== null && track > 0 && px < BAR_MIN_PX) return;
    const write = (v: number) => {
      this.shown = v;
      el.style.width = percentText(v);
    };
    if (from === null || track <= 0) {
      write(percent);
      return;
    }
    const n = Math.max(1, Math.min(Math.round(px / BAR_PX_PER_STEP), Math.ceil(ms / 16)));
    easeStepFractions(n).forEach((f, i) => {
      const v = i + 1 === n ? percent : from + ((percent - from) * (i + 1)) / n;
      if (f === 0) write(v);
      else this.timers.push(setTimeout(() => this.onNextFrame(() => write(v)), f * ms));
    });
  }

  // A later step is written in the display frame that shows it, as the
  // engine's own animations are: written from a timer instead, each step
  // kept the engine's frame clock ticking for about half a second after the
  // move, waking the window's process (and often the page's) at every tick.
  // Steps due before the frame comes are one frame: it shows the last.
  private onNextFrame(fn: () => void) {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => {
      this.frame = null;
      fn();
    });
  }

  stop() {
    for (const t of this.timers) clearTimeout(t);
    this.timers = [];
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}

/** A ref for a bar's fill whose width eases to `percent` over `ms` in steps. */
export function useSteppedWidth<T extends HTMLElement>(percent: number, ms: number): RefObject<T | null> {
  const ref = useRef<T>(null);
  const mover = useRef<SteppedWidth | null>(null);
  mover.current ??= new SteppedWidth();
  useLayoutEffect(() => mover.current!.to(ref.current, percent, ms), [percent, ms]);
  useEffect(() => () => mover.current!.stop(), []);
  return ref;
}
