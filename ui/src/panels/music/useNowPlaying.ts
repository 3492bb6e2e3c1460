// Hooks of the music panels: the island's now-playing record, the live
// position, the cover's palette and the lyrics of the track.
import { useEffect, useEffectEvent, useState } from "react";
import type { LyricsResult, MediaState } from "../../ipc";
import { mediaApi } from "../../ipc/media";
import { mediaState } from "../../island/mediaStore";
import { useObservable } from "../../lib/observable";
import { useInterval } from "../hooks";
import { cachedLyrics, EMPTY_LYRICS, livePosition, paletteCache } from "./nowPlaying";

export const EMPTY_MEDIA: MediaState = {
  available: false,
  source: "",
  isVenno: false,
  title: "",
  artist: "",
  album: "",
  durationMs: 0,
  positionMs: 0,
  positionUpdatedAt: 0,
  playing: false,
  canNext: false,
  canPrev: false,
  canSeek: false,
  cover: "",
  positionApprox: false,
};

/** The island's record (it asks media_state at start and follows "media://state"). */
export function useMediaState(): MediaState {
  return useObservable(mediaState) ?? EMPTY_MEDIA;
}

/** The position now, recomputed on every change and every 250 ms while live and playing. */
export function useLivePosition(state: MediaState, live = true): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => setNow(Date.now()), [state]);
  useInterval(() => setNow(Date.now()), live && state.playing ? 250 : null, false);
  return livePosition(state, now);
}

/** The cover's [main, second, dark], or none while unknown or failed. */
export function useCoverPalette(cover: string): string[] | null {
  const [palette, setPalette] = useState<string[] | null>(() => (cover ? (paletteCache.get(cover) ?? null) : null));
  useEffect(() => {
    if (!cover) return setPalette(null);
    const hit = paletteCache.get(cover);
    if (hit) return setPalette(hit);
    let live = true;
    setPalette(null);
    mediaApi.coverPalette(cover).then(
      (p) => {
        paletteCache.set(cover, p);
        if (live) setPalette(p);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [cover]);
  return palette;
}

export interface LyricsLoad {
  loading: boolean;
  result: LyricsResult | null;
}

/** Lyrics of the track whenever title or artist change; `cached` uses the music panel's cache. */
export function useLyrics(state: MediaState, cached: boolean): LyricsLoad {
  const [load, setLoad] = useState<LyricsLoad>({ loading: false, result: null });
  const { title, artist, album, durationMs } = state;
  // The track is its title and artist; album and length only refine the question.
  const lyricsOf = useEffectEvent((title: string, artist: string, cached: boolean) => {
    const ask = () => mediaApi.lyrics(title, artist, album, Math.round(durationMs / 1000));
    return cached ? cachedLyrics(title, artist, ask) : ask().catch(() => EMPTY_LYRICS);
  });
  useEffect(() => {
    if (!title) return setLoad({ loading: false, result: null });
    let live = true;
    setLoad({ loading: true, result: null });
    lyricsOf(title, artist, cached).then((result) => live && setLoad({ loading: false, result }));
    return () => {
      live = false;
    };
  }, [title, artist, cached]);
  return load;
}
