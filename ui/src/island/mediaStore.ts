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
