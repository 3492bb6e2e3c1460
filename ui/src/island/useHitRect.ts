// Tells the core where the island is, so the rest of the window lets clicks
// through: the island's box joined with the open context menu's and with
// whatever the page draws over itself meanwhile, measured at most once per
// display frame. Each of them goes along with its rounded outline too: where
// the window cannot be translucent, that is all it shows.
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { islandApi } from "../ipc/island";
import type { OutlinePart } from "../ipc/types";
import { pageOverlays } from "../lib/overlays";

export interface HitRect {
  /** Asks for a measurement on the next display frame; requests within one frame are one. */
  measure(): void;
  /** Measures every frame while `running` (an animation outside the size spring) goes on. */
  followFrames(running: Thenable): void;
}

/** An animation's controls: settle once when it ends. */
export interface Thenable {
  then(done: () => void, failed?: () => void): unknown;
}

type Box = { left: number; top: number; right: number; bottom: number };

/** The smallest rectangle holding every box, as the core takes it. */
export function unionRect(boxes: readonly Box[]): { x: number; y: number; w: number; h: number } {
  const x1 = Math.min(...boxes.map((b) => b.left));
  const y1 = Math.min(...boxes.map((b) => b.top));
  const x2 = Math.max(...boxes.map((b) => b.right));
  const y2 = Math.max(...boxes.map((b) => b.bottom));
  return { x: x1, y: y1, w: x2 - x1, h: y2 - y1 };
}

/** A computed corner radius ("12px", "50%", "12px 8px") in px for a box of w × h: the smaller of its two axes. */
export function cornerRadius(value: string, w: number, h: number): number {
  const axes = value.trim().split(/\s+/).filter(Boolean);
  const px = (v: string | undefined, side: number) => {
    if (!v) return 0;
    const n = parseFloat(v);
    if (!Number.isFinite(n)) return 0;
    return v.endsWith("%") ? (n / 100) * side : n;
  };
  if (axes.length === 0) return 0;
  return Math.max(0, Math.min(px(axes[0], w), px(axes[1] ?? axes[0], h)));
}

/** An element's box with its drawn corners. */
export function outlineOf(el: Element): OutlinePart {
  const b = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const corner = (v: string) => cornerRadius(v, b.width, b.height);
  return {
    x: b.left,
    y: b.top,
    w: b.width,
    h: b.height,
    r: [
      corner(style.borderTopLeftRadius),
      corner(style.borderTopRightRadius),
      corner(style.borderBottomRightRadius),
      corner(style.borderBottomLeftRadius),
    ],
  };
}

/** `watch`: whatever moves the island's target box (size, place, the menu). */
export function useHitRect(
  island: RefObject<HTMLElement | null>,
  menu: RefObject<HTMLElement | null>,
  watch: readonly unknown[],
): HitRect {
  const frame = useRef<number | null>(null);
  const measure = useCallback(() => {
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const el = island.current;
      if (!el) return;
      const parts = [el, menu.current, ...pageOverlays.get()].filter((p): p is HTMLElement => !!p).map(outlineOf);
      const boxes: Box[] = parts.map((p) => ({ left: p.x, top: p.y, right: p.x + p.w, bottom: p.y + p.h }));
      islandApi.setHitRect(unionRect(boxes), parts).catch(() => {});
    });
  }, [island, menu]);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    },
    [],
  );

  const followFrames = useCallback(
    (running: Thenable) => {
      let on = true;
      const tick = () => {
        if (!on) return;
        measure();
        requestAnimationFrame(tick);
      };
      tick();
      running.then(
        () => {
          on = false;
          measure();
        },
        () => {
          on = false;
        },
      );
    },
    [measure],
  );

  useEffect(() => pageOverlays.subscribe(measure), [measure]);
  useLayoutEffect(measure, [measure, ...watch]);
  return { measure, followFrames };
}
