// The one open panel: opened by the core, the hover bar, the menu, pill clicks
// and the panels themselves; closed by its own button, Escape or a click
// outside the island.
import { useCallback, useEffect, useRef, useState } from "react";
import { islandEvents } from "../ipc/island";
import { useLatest } from "../lib/useLatest";
import { useEvent } from "../panels/hooks";
import { panelById, panelSizeOverride, type PanelEntry, type PanelId } from "../panels/table";

/** The window event whose detail names a panel to open. */
export const OPEN_EVENT = "venno-open";

export interface PanelHost {
  panel: PanelEntry | undefined;
  /** The open panel's id right now, also from callbacks that outlive a render. */
  current(): PanelId | null;
  /** Opens the named panel; an id that names no panel changes nothing. */
  open(id: string): void;
  /** Closes the open panel; `hold` keeps the hover icons at hand for a moment. */
  close(hold: boolean): void;
}

export interface PanelHostHooks {
  /** A panel opened (the context menu closes). */
  onOpen?(): void;
  /** The open panel closed by its button or Escape. */
  onHeldClose?(): void;
}

export function usePanelHost(hooks: PanelHostHooks = {}): PanelHost {
  const [openId, setOpenId] = useState<PanelId | null>(null);
  const openRef = useRef<PanelId | null>(null);
  const latest = useLatest(hooks);

  const open = useCallback(
    (id: string) => {
      const entry = panelById(id);
      if (!entry) return;
      latest.current.onOpen?.();
      if (openRef.current !== entry.id) panelSizeOverride.set(null);
      openRef.current = entry.id;
      setOpenId(entry.id);
    },
    [latest],
  );

  const close = useCallback(
    (hold: boolean) => {
      if (openRef.current === null) return;
      panelSizeOverride.set(null);
      openRef.current = null;
      setOpenId(null);
      if (hold) latest.current.onHeldClose?.();
    },
    [latest],
  );

  useEvent<string>(islandEvents.openPanel, (id) => {
    if (typeof id === "string") open(id);
  });
  useEvent(islandEvents.outsideClick, () => close(false));
  // Page code outside the shell (a settings button, say) opens panels by a window event.
  useEffect(() => {
    const onOpenEvent = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      if (typeof id === "string") open(id);
    };
    window.addEventListener(OPEN_EVENT, onOpenEvent);
    return () => window.removeEventListener(OPEN_EVENT, onOpenEvent);
  }, [open]);

  const current = useCallback(() => openRef.current, []);
  return { panel: panelById(openId), current, open, close };
}
