// Which display state the island is in and how large it is drawn there.
// Pure functions of their inputs, so the table can be checked without a page.
import { sizePresets, type Settings } from "../store";
import type { MediaState } from "../ipc";

export type DisplayState = "drop" | "panel" | "activity" | "hover" | "rec" | "held" | "compact" | "gamer" | "idle";

/** The island window's size; nothing the island draws may be larger. */
export const WINDOW_W = 900;
export const WINDOW_H = 640;

/** How long after playback stops the now-playing row stays. */
export const COMPACT_LINGER_MS = 45_000;

export interface StateInputs {
  drop: boolean;
  panel: boolean;
  activity: boolean;
  hover: boolean;
  rec: boolean;
  held: boolean;
  compact: boolean;
  gamer: boolean;
  placing: boolean;
}

export function displayState(i: StateInputs): DisplayState {
  let s: DisplayState;
  if (i.drop) s = "drop";
  else if (i.panel) s = "panel";
  else if (i.activity) s = "activity";
  // The placing pill is what the pointer grabs; hover icons may not cover it.
  else if (i.hover && !i.placing) s = "hover";
  else if (i.rec) s = "rec";
  else if (i.held) s = "held";
  else if (i.compact) s = "compact";
  else s = "idle";
  if ((s === "idle" || s === "compact") && i.gamer && !i.placing) s = "gamer";
  return s;
}

export function compactApplies(media: MediaState | null, lastPlayingAt: number, now: number): boolean {
  if (!media || !media.available || !media.title) return false;
  return media.playing || now - lastPlayingAt < COMPACT_LINGER_MS;
}

export function sizeScale(size: Settings["size"]): number {
  if (size.preset === "custom") return size.scale;
  return sizePresets[size.preset as keyof typeof sizePresets] ?? 1;
}

export interface HoverBarLayout {
  step: number;
  main: string[];
  extra: string[];
  width: number;
}

/** The hover bar's icons: `known` is the panel ids that exist, in table order. */
export function hoverBarLayout(settings: Settings, known: readonly string[]): HoverBarLayout {
  const step = 34 + settings.size.iconGap;
  const exists = new Set(known);
  const hidden = new Set(settings.hover.hidden);
  const chosen: string[] = [];
  for (const id of settings.hover.icons) {
    if (exists.has(id) && !hidden.has(id) && !chosen.includes(id)) chosen.push(id);
  }
  const mainCount = Math.max(3, Math.floor(510 / step));
  const main = chosen.slice(0, mainCount);
  const extra = [...chosen.slice(mainCount), ...known.filter((id) => !chosen.includes(id))];
  const width = main.length * step + 28 + (extra.length > 0 ? 22 : 0);
  return { step, main, extra, width };
}

export interface IdleExtras {
  avatar: boolean;
  privacyInUse: boolean;
  held: boolean;
  transferActive: boolean;
}

export function idleWidth(settings: Settings, x: IdleExtras): number {
  return (
    settings.size.idleWidth +
    (x.avatar ? 30 : 0) +
    (x.privacyInUse ? 18 : 0) +
    (settings.idle.content === "clock" ? 34 : 0) +
    (x.held ? 22 : 0) +
    (x.transferActive ? 22 : 0)
  );
}

export interface Box {
  w: number;
  h: number;
  r: number;
}

export interface BoxInputs {
  settings: Settings;
  /** The open panel's size (its override, else its table size). */
  panelSize?: { w: number; h: number } | null;
  activityKind?: string | null;
  /** The now-playing row would be shown (decides the hover width). */
  compact: boolean;
  placing: boolean;
  extras: IdleExtras;
  bar: HoverBarLayout;
  moreOpen: boolean;
  gamerPills: number;
}

/** The island's box at scale 1. */
export function baseBox(state: DisplayState, i: BoxInputs): Box {
  const H = i.settings.size.idleHeight;
  const idleW = idleWidth(i.settings, i.extras);
  switch (state) {
    case "drop":
      return { w: 560, h: 128, r: 32 };
    case "panel":
      return { w: i.panelSize?.w ?? 0, h: i.panelSize?.h ?? 0, r: 34 };
    case "activity": {
      const k = i.activityKind;
      if (k === "notification" || k === "transfer" || k === "download") return { w: 390, h: 70, r: 28 };
      return { w: 320, h: H + 8, r: (H + 8) / 2 };
    }
    case "hover": {
      const w = Math.max(i.compact ? 360 : idleW, i.bar.width);
      const cols = hoverColumns(w);
      const rows = i.moreOpen && i.bar.extra.length > 0 ? Math.ceil(i.bar.extra.length / cols) * 40 + 8 : 0;
      return { w, h: H + 46 + rows, r: 24 };
    }
    case "rec":
      return { w: 250, h: H, r: H / 2 };
    case "held":
      return { w: 320, h: H + 6, r: (H + 6) / 2 };
    case "compact":
      return { w: 330, h: H, r: H / 2 };
    case "gamer":
      return { w: Math.max(120, i.gamerPills * 66 + 16), h: H, r: H / 2 };
    case "idle":
      return { w: i.placing ? 220 : idleW, h: H, r: Math.min(i.settings.size.radius, H / 2) };
  }
}

export function hoverColumns(hoverWidth: number): number {
  return Math.max(1, Math.floor((hoverWidth - 20) / 40));
}

/**
 * The box as drawn: scaled and rounded (the radius is only scaled), and never
 * larger than the window below the island's top edge.
 */
export function scaledBox(box: Box, scale: number, top: number): Box {
  return {
    w: Math.min(Math.round(box.w * scale), WINDOW_W),
    h: Math.min(Math.round(box.h * scale), Math.max(0, WINDOW_H - top)),
    r: box.r * scale,
  };
}

/**
 * A length in CSS px on the nearest whole device px, `dpr` of them to a CSS
 * px: an edge between two device px is drawn blurred, and an island placed
 * there sits off its centre.
 */
export function onDevicePixels(v: number, dpr: number): number {
  return dpr > 0 && Number.isFinite(dpr) ? Math.round(v * dpr) / dpr : v;
}

/** Where the island's anchor goes for it to start at `left`: the inverse of islandLeft. */
export function anchorFor(left: number, align: string, width: number): number {
  if (align === "left") return left;
  if (align === "right") return left + width;
  return left + width / 2;
}

/** The island's left edge in the window for a layout from the core. */
export function islandLeft(anchorX: number, align: string, width: number): number {
  if (align === "left") return anchorX;
  if (align === "right") return anchorX - width;
  return anchorX - width / 2;
}
