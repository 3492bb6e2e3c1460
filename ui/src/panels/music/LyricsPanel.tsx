// The whole lyrics of the track: follows the playing line, seeks on a click.
import { useEffect, useMemo, useRef, useState } from "react";
import { ChevronLeft, Mic } from "lucide-react";
import { mediaApi } from "../../ipc/media";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { currentLineIndex } from "./nowPlaying";
import { useLivePosition, useLyrics, useMediaState } from "./useNowPlaying";
import "./music.css";

export default function LyricsPanel({ onClose, open }: PanelProps) {
  const label = useLabels();
  const state = useMediaState();
  const position = useLivePosition(state, true);
  const { loading, result } = useLyrics(state, false);
  const [follow, setFollow] = useState(true);
  const list = useRef<HTMLDivElement>(null);
  const synced = useMemo(() => result?.synced ?? [], [result]);
  const current = currentLineIndex(synced, position);
  useEffect(() => {
    if (!follow) return;
    list.current
      ?.querySelector<HTMLElement>(`[data-line="${current}"]`)
      ?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [current, follow, synced]);

  const title = state.title ? `${state.title} · ${state.artist}` : label("lyrics");
  const back = (
    <button type="button" className="icon-btn" title="Volver" onClick={() => open("music")}>
      <ChevronLeft size={16} />
    </button>
  );
  const chip = (
    <button type="button" className={"ly-chip" + (follow ? " on" : "")} onClick={() => setFollow(!follow)}>
      Seguir
    </button>
  );
  let body;
  if (loading) body = <div className="ly-note">Buscando letra…</div>;
  else if (synced.length)
    body = (
      <div className="ly-list" ref={list} onWheel={() => setFollow(false)}>
        {synced.map((line, i) => (
          <div
            key={i}
            data-line={i}
            className={"ly-line" + (i === current ? " current" : i < current ? " past" : "")}
            onClick={() => state.canSeek && mediaApi.control("seek", Math.round(line.t * 1000)).catch(() => {})}
          >
            {line.text || "♪"}
          </div>
        ))}
      </div>
    );
  else if (result?.plain)
    body = (
      <div className="ly-list">
        {result.plain.split("\n").map((line, i) => (
          <div key={i} className="ly-plain">
            {line || "\u00a0"}
          </div>
        ))}
      </div>
    );
  else
    body = (
      <div className="ly-empty">
        <Mic size={26} />
        <div>{label(result?.instrumental ? "instrumental" : "noLyrics")}</div>
      </div>
    );
  const footer =
    result && (synced.length || result.plain)
      ? "Letra: " + result.source + (synced.length ? "" : " · sin sincronizar")
      : null;
  return (
    <PanelFrame
      title={
        <span className="ly-title">
          {back}
          <span className="ly-title-text">{title}</span>
        </span>
      }
      icon="eighth-note"
      actions={synced.length ? chip : null}
      onClose={onClose}
    >
      {body}
      {footer ? <div className="ly-footer">{footer}</div> : null}
    </PanelFrame>
  );
}
