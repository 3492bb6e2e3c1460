// Which display state the island is in and the box it is drawn at, from the
// shell's state; re-evaluated on its own when the now-playing row's time ends.
import { useEffect, useState } from "react";
import type { MediaState } from "../ipc";
import { panelTable, type PanelEntry } from "../panels/table";
import type { Settings } from "../store";
import {
  COMPACT_LINGER_MS,
  baseBox,
  compactApplies,
  displayState,
  hoverBarLayout,
  islandLeft,
  onDevicePixels,
  scaledBox,
  sizeScale,
  type Box,
  type DisplayState,
  type HoverBarLayout,
  type IdleExtras,
} from "./sizes";

const knownPanels = panelTable.map((p) => p.id);

export interface DisplayInputs {
  settings: Settings;
  /** `scale`: device px per CSS px. */
  layout: { anchorX: number; align: string; marginTop: number; scale: number };
  media: MediaState | null;
  lastPlaying: number;
  dropping: boolean;
  panel: PanelEntry | undefined;
  panelSizeOverride: { w: number; h: number } | null;
  activityKind: string | null;
  hoverShown: boolean;
  moreOpen: boolean;
  recording: boolean;
  placing: boolean;
  gamer: boolean;
  gamerPills: number;
  extras: IdleExtras;
}

export interface Display {
  state: DisplayState;
  /** The now-playing row would be shown. */
  compact: boolean;
  bar: HoverBarLayout;
  scale: number;
  notch: boolean;
  /** The box as drawn: scaled, in window pixels. */
  size: Box;
  top: number;
  /** The left edge in the window before any drag offset. */
  left: number;
}

export function useDisplay(i: DisplayInputs): Display {
  // Playback stopped: re-evaluate once the now-playing row has had its time.
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!i.media || i.media.playing || i.lastPlaying === 0) return;
    const wait = i.lastPlaying + COMPACT_LINGER_MS - Date.now();
    if (wait <= 0) return;
    const t = setTimeout(() => setTick((n) => n + 1), wait);
    return () => clearTimeout(t);
  }, [i.media, i.lastPlaying]);

  const compact = compactApplies(i.media, i.lastPlaying, Date.now());
  const state = displayState({
    drop: i.dropping,
    panel: i.panel !== undefined,
    activity: i.activityKind !== null,
    hover: i.hoverShown,
    rec: i.recording,
    held: i.extras.held,
    compact,
    gamer: i.gamer,
    placing: i.placing,
  });
  const bar = hoverBarLayout(i.settings, knownPanels);
  const box = baseBox(state, {
    settings: i.settings,
    panelSize: i.panel ? (i.panelSizeOverride ?? { w: i.panel.w, h: i.panel.h }) : null,
    activityKind: i.activityKind,
    compact,
    placing: i.placing,
    extras: i.extras,
    bar,
    moreOpen: i.moreOpen,
    gamerPills: i.gamerPills,
  });
  const scale = sizeScale(i.settings.size);
  const notch = i.settings.shape === "notch";
  // Every edge on whole device px, at any scale of the desktop.
  const dpr = i.layout.scale;
  const top = onDevicePixels(notch ? 0 : i.layout.marginTop, dpr);
  const scaled = scaledBox(box, scale, top);
  const size = { ...scaled, w: onDevicePixels(scaled.w, dpr), h: onDevicePixels(scaled.h, dpr) };
  const left = onDevicePixels(islandLeft(i.layout.anchorX, i.layout.align, size.w), dpr);
  return { state, compact, bar, scale, notch, size, top, left };
}
