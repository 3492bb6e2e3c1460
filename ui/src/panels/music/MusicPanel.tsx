// The now-playing card: cover, track, live position and controls, with the
// artwork or the synced lyrics beside them, tinted by the cover's colours.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { AnimatePresence, m } from "motion/react";
import { Music } from "lucide-react";
import { errorText, type MediaState } from "../../ipc";
import { mediaApi } from "../../ipc/media";
import { coverToShow } from "../../island/mediaStore";
import { useLabels } from "../labels";
import type { PanelProps } from "../panel";
import { Controls } from "./Controls";
import { cardBackground, currentLineIndex, DEFAULT_DARK, DEFAULT_MAIN, glowColor, LYRICS_VIEW_KEY } from "./nowPlaying";
import { TimeRow } from "./TimeRow";
import { useCoverPalette, useLivePosition, useLyrics, useMediaState, type LyricsLoad } from "./useNowPlaying";
import "./music.css";

function readLyricsView(): boolean {
  try {
    return localStorage.getItem(LYRICS_VIEW_KEY) === "1";
  } catch {
    return false;
  }
}

function Cover({ cover, size, className }: { cover: string; size: number; className: string }) {
  const shown = coverToShow(cover);
  return shown ? (
    <img className={className} src={shown} alt="" draggable={false} />
  ) : (
    <div className={className + " mp-cover-empty"}>
      <Music size={size} />
    </div>
  );
}

function LyricsLines({ load, position, open }: { load: LyricsLoad; position: number; open(): void }) {
  const label = useLabels();
  const list = useRef<HTMLDivElement>(null);
  const synced = useMemo(() => load.result?.synced ?? [], [load.result]);
  const current = currentLineIndex(synced, position);
  useEffect(() => {
    const el = list.current?.querySelector<HTMLElement>(`[data-line="${current}"]`);
    el?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [current, synced]);
  let body;
  if (load.loading) body = <div className="mp-lyrics-note">Buscando letra…</div>;
  else if (synced.length)
    body = synced.map((line, i) => (
      <div
        key={i}
        data-line={i}
        className={"mp-line" + (i === current ? " current" : Math.abs(i - current) === 1 ? " near" : "")}
      >
        {line.text || "♪"}
      </div>
    ));
  else if (load.result?.plain)
    body = load.result.plain
      .split("\n")
      .slice(0, 40)
      .map((line, i) => (
        <div key={i} className="mp-line plain">
          {line}
        </div>
      ));
  else body = <div className="mp-lyrics-note">{label(load.result?.instrumental ? "instrumental" : "noLyrics")}</div>;
  return (
    <div className="mp-lyrics" title="Ver letra completa" onClick={open} ref={list}>
      {body}
    </div>
  );
}

function Nothing() {
  const label = useLabels();
  // Shown in the panel: a modal alert would block the island's page.
  const [error, setError] = useState("");
  const start = () => {
    setError("");
    mediaApi.openVennoMusic().catch((e) => setError(errorText(e)));
  };
  return (
    <div className="mp-nothing">
      <Music size={26} />
      <div>{label("nothingPlaying")}</div>
      <button type="button" className="mp-open" onClick={start}>
        {label("openVennoMusic")}
      </button>
      {error ? (
        <div className="mp-error" role="alert">
          {error}
        </div>
      ) : null}
    </div>
  );
}

export function NowPlayingCard({ state, open }: { state: MediaState; open(id: string): void }) {
  const position = useLivePosition(state, true);
  const palette = useCoverPalette(state.cover);
  const [lyricsOn, setLyricsOn] = useState(readLyricsView);
  const lyrics = useLyrics(state, true);
  const main = palette?.[0] ?? DEFAULT_MAIN;
  const dark = palette?.[2] ?? DEFAULT_DARK;
  const style = { "--np": glowColor(main), background: cardBackground(main, dark) } as CSSProperties;
  const toggleLyrics = () => {
    const next = !lyricsOn;
    setLyricsOn(next);
    try {
      localStorage.setItem(LYRICS_VIEW_KEY, next ? "1" : "0");
    } catch {
      /* storage unavailable: the view still switches */
    }
  };
  const controls = <Controls state={state} lyricsOn={lyricsOn} onLyrics={toggleLyrics} />;
  return (
    <div className="mp-card" style={style} data-testid="music-card">
      <AnimatePresence mode="wait" initial={false}>
        <m.div
          key={lyricsOn ? "lyrics" : "art"}
          className="mp-view"
          initial={{ opacity: 0, x: 12 }}
          animate={{ opacity: 1, x: 0 }}
          exit={{ opacity: 0, x: -12 }}
          transition={{ duration: 0.22 }}
        >
          {lyricsOn ? (
            <>
              <div className="mp-left">
                <div className="mp-head">
                  <Cover cover={state.cover} size={22} className="mp-cover-small" />
                  <div className="mp-text">
                    <div className="mp-title small">{state.title}</div>
                    <div className="mp-artist">{state.artist + (state.album ? " - " + state.album : "")}</div>
                  </div>
                </div>
                <TimeRow state={state} position={position} />
                {controls}
              </div>
              <LyricsLines load={lyrics} position={position} open={() => open("lyrics")} />
            </>
          ) : (
            <>
              <m.div
                className="mp-art"
                animate={{ scale: state.playing ? 1 : 0.94 }}
                transition={{ type: "spring", stiffness: 260, damping: 22 }}
              >
                <Cover cover={state.cover} size={40} className="mp-cover" />
              </m.div>
              <div className="mp-info">
                <div className="mp-title" data-testid="mp-title">
                  {state.title}
                </div>
                <div className="mp-artist" data-testid="mp-artist">
                  {state.artist}
                </div>
                {state.album ? <div className="mp-album">{state.album}</div> : null}
                <TimeRow state={state} position={position} />
                {controls}
              </div>
            </>
          )}
        </m.div>
      </AnimatePresence>
    </div>
  );
}

export default function MusicPanel({ open }: PanelProps) {
  const state = useMediaState();
  if (!state.available || !state.title) return <Nothing />;
  return <NowPlayingCard state={state} open={open} />;
}
