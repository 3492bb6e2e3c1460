// What the page draws over itself beyond the island's box while it shows
// (the image viewer covers the whole page): the island's hit rectangle takes
// it in, so the window takes the clicks on what is drawn there instead of
// letting them through to the desktop.
import { useLayoutEffect, type RefObject } from "react";
import { observable } from "./observable";

export const pageOverlays = observable<readonly HTMLElement[]>([]);

/** Counts the element as drawn over the page while it is mounted. */
export function useOverlayArea(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    pageOverlays.update((list) => [...list, el]);
    return () => pageOverlays.update((list) => list.filter((e) => e !== el));
  }, [ref]);
}
