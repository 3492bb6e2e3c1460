// What plays: the players' sessions and controls, lyrics and cover colours.
import { invoke } from "./host";
import type * as T from "./types";

export const mediaApi = {
  control: (action: T.MediaAction, positionMs?: number) => invoke<null>("media_control", { action, positionMs }),
  coverPalette: (url: string) => invoke<string[]>("cover_palette", { url }),
  lyrics: (title: string, artist: string, album?: string | null, durationS?: number | null) =>
    invoke<T.LyricsResult>("lyrics_get", { title, artist, album, durationS }),
  openVennoMusic: () => invoke<null>("venno_music_open"),
  sessions: () => invoke<T.MediaSession[]>("media_sessions"),
  state: () => invoke<T.MediaState>("media_state"),
};

export const mediaEvents = {
  state: "media://state",
} as const;
