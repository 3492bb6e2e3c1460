// Tells the core where the island is, so the rest of the window lets clicks
// through: the island's box joined with the open context menu's and with
// whatever the page draws over itself meanwhile, measured at most once per
// display frame.
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { islandApi } from "../ipc/island";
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
      const boxes: Box[] = [el.getBoundingClientRect()];
      const m = menu.current?.getBoundingClientRect();
      if (m) boxes.push(m);
      for (const overlay of pageOverlays.get()) boxes.push(overlay.getBoundingClientRect());
      islandApi.setHitRect(unionRect(boxes)).catch(() => {});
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
