// The moment the page first showed the island. Everything the resting pill
// does not draw (menus, the hover bar, panels, background pollers, the
// animation library's features) lives in chunks of its own that wait for it,
// so the first frame pays only for the pill.
import { lazy, type ComponentType } from "react";

let shown = false;
// Open unless the page's boot holds it: a view drawn outside the island
// (a test page) loads what it uses at once.
let gate: Promise<void> = Promise.resolve();
let open: () => void = () => {};
const preloads: (() => Promise<unknown>)[] = [];

/**
 * The longest deferred code waits: a page that starts hidden (the foreground
 * rules keep the window unmapped) draws no frame until it is shown, and the
 * reminders and monitor checks must run meanwhile.
 */
export const FIRST_FRAME_LIMIT_MS = 2000;

/** Called by the boot before its first render: deferred code waits for firstFrameShown. */
export function holdUntilFirstFrame(): void {
  if (shown) return;
  gate = new Promise<void>((resolve) => {
    open = resolve;
  });
  setTimeout(firstFrameShown, FIRST_FRAME_LIMIT_MS);
}

/** Called once the first frame with the island is on screen; later calls do nothing. */
export function firstFrameShown(): void {
  if (shown) return;
  shown = true;
  open();
  // Fetched while the page rests, so a hover, a right click or a panel finds
  // its code already in; one at a time, so none of them holds up a frame.
  const idle = (fn: () => void) =>
    typeof requestIdleCallback === "function" ? requestIdleCallback(fn, { timeout: 500 }) : setTimeout(fn, 0);
  const next = (i: number) => {
    if (i >= preloads.length) return;
    idle(() => {
      void preloads[i]()
        .catch(() => {})
        .finally(() => next(i + 1));
    });
  };
  next(0);
}

/** Resolves once the first frame is shown (at once when the boot never held it). */
export function afterFirstFrame(): Promise<void> {
  return gate;
}

/** A chunk to fetch once the first frame is shown; using it later finds it in the module cache. */
export function preloadAfterFirstFrame(load: () => Promise<unknown>): void {
  preloads.push(load);
}

/**
 * A view the resting pill never draws: loaded after the first frame, and
 * fetched then even before anything draws it.
 */
export function deferredView<P extends object>(load: () => Promise<ComponentType<P>>) {
  preloadAfterFirstFrame(load);
  return lazy<ComponentType<P>>(() =>
    afterFirstFrame()
      .then(load)
      .then((component) => ({ default: component })),
  );
}
