// Hover as the island shows it: the core's raw hover (or the pointer entering
// the island) after its delays, a hold after a panel closes, and whether the
// extra icons are open.
import { useCallback, useEffect, useRef, useState } from "react";
import { islandEvents } from "../ipc/island";
import { useLatest } from "../lib/useLatest";
import { useEvent } from "../panels/hooks";

export const HOVER_SHOW_MS = 120;
export const HOVER_HIDE_MS = 500;
export const HOVER_HOLD_MS = 4000;

export interface HoverIntent {
  shown: boolean;
  /** Reports the pointer over the island or gone from it. */
  setRaw(over: boolean): void;
  /** Hides hover at once (an icon was chosen). */
  hide(): void;
  /** Shows hover now and keeps it for a while even when the pointer has left. */
  hold(): void;
  moreOpen: boolean;
  setMoreOpen(open: boolean): void;
}

export function useHoverIntent(enabled: boolean): HoverIntent {
  const [raw, setRaw] = useState(false);
  const [shown, setShown] = useState(false);
  const [moreOpen, setMoreOpen] = useState(false);
  // A new hold restarts the hide timer even when raw hover did not change.
  const [holdToken, setHoldToken] = useState(0);
  const holdUntil = useRef(0);
  const enabledNow = useLatest(enabled);

  useEvent<boolean>(islandEvents.hover, (v) => setRaw(v === true));

  useEffect(() => {
    if (!enabled) {
      setShown(false);
      return;
    }
    if (raw) {
      const t = setTimeout(() => setShown(true), HOVER_SHOW_MS);
      return () => clearTimeout(t);
    }
    const t = setTimeout(() => setShown(false), Math.max(HOVER_HIDE_MS, holdUntil.current - Date.now()));
    return () => clearTimeout(t);
  }, [raw, enabled, holdToken]);

  useEffect(() => {
    if (!shown) setMoreOpen(false);
  }, [shown]);

  const hide = useCallback(() => setShown(false), []);
  const hold = useCallback(() => {
    if (!enabledNow.current) return;
    holdUntil.current = Date.now() + HOVER_HOLD_MS;
    setShown(true);
    setHoldToken((t) => t + 1);
  }, [enabledNow]);

  return { shown, setRaw, hide, hold, moreOpen, setMoreOpen };
}
