// The now-playing record as the core last reported it, and when it last played.
import { observable } from "../lib/observable";
import type { MediaState } from "../ipc";

export const mediaState = observable<MediaState | null>(null);
/** Unix ms of the last moment the media state was seen playing. */
export const lastPlayingAt = observable(0);

export function acceptMedia(next: MediaState, now = Date.now()): void {
  const before = mediaState.get();
  if (next.playing || (before?.playing && !next.playing)) lastPlayingAt.set(now);
  mediaState.set(next);
}

/**
 * The cover as the page may load it, or "" for one it cannot show (the
 * player's http:// address or file path: the page's policy takes only data:,
 * blob: and https: pictures), which then gets the empty cover's note.
 */
export function coverToShow(cover: string): string {
  return /^(data:|blob:|https:\/\/)/i.test(cover) ? cover : "";
}
