// Pure helpers of the music and lyrics panels: the live position, the current
// lyric line, the cover's colours and the panel's lyrics cache.
import type { LyricsResult, MediaState } from "../../ipc";

/** Where playback is now: the reported position, advanced while playing, never past the duration. */
export function livePosition(
  state: Pick<MediaState, "positionMs" | "positionUpdatedAt" | "playing" | "durationMs">,
  now: number,
): number {
  if (!state.playing || state.positionUpdatedAt === 0) return state.positionMs;
  const at = state.positionMs + (now - state.positionUpdatedAt);
  return state.durationMs > 0 ? Math.min(at, state.durationMs) : at;
}

/** The last synced line whose time has come (a quarter second early), or -1 before the first. */
export function currentLineIndex(synced: readonly { t: number }[], positionMs: number): number {
  const at = positionMs / 1000 + 0.25;
  let current = -1;
  for (let i = 0; i < synced.length; i++) {
    if (synced[i].t <= at) current = i;
    else break;
  }
  return current;
}

export const DEFAULT_MAIN = "#8ab4d6";
export const DEFAULT_DARK = "#1b2430";

function channels(hex: string): [number, number, number] | null {
  const m = /^#([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** The glow colour: the main colour brightened until its strongest channel reaches 175. */
export function glowColor(main: string): string {
  const rgb = channels(main) ?? channels(DEFAULT_MAIN)!;
  const m = Math.max(1, ...rgb);
  const scaled = m < 175 ? rgb.map((c) => Math.min(255, (c * 175) / m)) : rgb;
  return `rgb(${scaled.map((c) => Math.round(c)).join(",")})`;
}

/** `#rrggbb` with an alpha, for gradients. */
export function withAlpha(hex: string, alpha: number): string {
  const rgb = channels(hex) ?? channels(DEFAULT_MAIN)!;
  return `rgba(${rgb.join(",")},${alpha})`;
}

/** The card's two background layers. */
export function cardBackground(main: string, dark: string): string {
  return [
    `radial-gradient(120% 90% at 0% 100%, ${withAlpha(main, 0.35)}, transparent 60%)`,
    `linear-gradient(180deg, transparent 0%, ${withAlpha(dark, 0.55)} 40%, ${withAlpha(main, 0.5)} 100%)`,
  ].join(", ");
}

/** The remaining time, or "--:--" without a duration. */
export function remainingText(durationMs: number, positionMs: number, format: (ms: number) => string): string {
  return durationMs > 0 ? "-" + format(durationMs - positionMs) : "--:--";
}

/** Bar fill, 0 to 1. */
export function barFraction(positionMs: number, durationMs: number): number {
  return durationMs > 0 ? Math.max(0, Math.min(1, positionMs / durationMs)) : 0;
}

export const EMPTY_LYRICS: LyricsResult = { synced: [], plain: "", instrumental: false, source: "" };

/** The music panel's lyrics by title and artist: kept for the page's life, failures never kept. */
export const lyricsCache = new Map<string, LyricsResult>();
export const lyricsKey = (title: string, artist: string) => `${title}|${artist}`;

export async function cachedLyrics(
  title: string,
  artist: string,
  fetch: () => Promise<LyricsResult>,
): Promise<LyricsResult> {
  const key = lyricsKey(title, artist);
  const hit = lyricsCache.get(key);
  if (hit) return hit;
  try {
    const result = await fetch();
    lyricsCache.set(key, result);
    return result;
  } catch {
    return EMPTY_LYRICS;
  }
}

/** Palettes by cover address; failures are not kept. */
export const paletteCache = new Map<string, string[]>();

export const LYRICS_VIEW_KEY = "venno.music.lyrics";
