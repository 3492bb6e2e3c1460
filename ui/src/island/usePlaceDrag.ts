// Drag to place: while placing mode is on, a press on the island drags it
// sideways and the release writes its new centre as a custom position.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Settings } from "../store";
import { placingMode, placingProfileId } from "./shellStores";

/** Writes a placement into the named profile when it exists, else into the main position. */
export function placeInto(settings: Settings, profileId: string | null, customX: number): Settings {
  if (profileId && settings.profiles.some((p) => p.id === profileId)) {
    return {
      ...settings,
      profiles: settings.profiles.map((p) =>
        p.id === profileId ? { ...p, position: { ...p.position, anchor: "custom", customX } } : p,
      ),
    };
  }
  return { ...settings, position: { ...settings.position, anchor: "custom", customX } };
}

export interface PlaceDragInputs {
  placing: boolean;
  /** The island's left edge in the window and its width, without the drag offset. */
  left: number;
  width: number;
  /** The profile the foreground rules matched, if any. */
  foregroundProfile: string | null;
  update(fn: (s: Settings) => Settings): void;
}

export interface PlaceDrag {
  /** How far the island is dragged sideways right now, in px. */
  offset: number;
  onPointerDown(e: ReactPointerEvent<HTMLElement>): void;
  onPointerMove(e: ReactPointerEvent<HTMLElement>): void;
  onPointerUp(e: ReactPointerEvent<HTMLElement>): void;
}

export function usePlaceDrag({ placing, left, width, foregroundProfile, update }: PlaceDragInputs): PlaceDrag {
  const [offset, setOffset] = useState(0);
  const drag = useRef<{ startX: number } | null>(null);

  const onPointerDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (!placing || e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { startX: e.screenX };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLElement>) => {
    if (drag.current) setOffset(e.screenX - drag.current.startX);
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLElement>) => {
    const start = drag.current;
    if (!start) return;
    drag.current = null;
    const moved = e.screenX - start.startX;
    // The window's screen origin is the pointer's screen point less its window point.
    const centre = e.screenX - e.clientX + left + width / 2 + moved;
    const availLeft = (window.screen as Screen & { availLeft?: number }).availLeft ?? 0;
    const customX = Math.round(centre - availLeft);
    setOffset(0);
    const profileId = placingProfileId.get() ?? foregroundProfile;
    update((s) => placeInto(s, profileId, customX));
    placingProfileId.set(null);
    placingMode.set(false);
  };
  return { offset, onPointerDown, onPointerMove, onPointerUp };
}
