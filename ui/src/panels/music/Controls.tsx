// Transport buttons: lyrics view switch, previous, play/pause, next.
import { MicVocal, Pause, Play, SkipBack, SkipForward } from "lucide-react";
import type { MediaAction, MediaState } from "../../ipc";
import { mediaApi } from "../../ipc/media";

export function Controls({ state, lyricsOn, onLyrics }: { state: MediaState; lyricsOn: boolean; onLyrics(): void }) {
  const send = (action: MediaAction) => () => void mediaApi.control(action).catch(() => {});
  return (
    <div className="mp-controls">
      <button
        type="button"
        className={"mp-btn" + (lyricsOn ? " on" : "")}
        title={lyricsOn ? "Ocultar letra" : "Mostrar letra"}
        onClick={onLyrics}
      >
        <MicVocal size={16} />
      </button>
      <button type="button" className="mp-btn" title="Anterior" disabled={!state.canPrev} onClick={send("prev")}>
        <SkipBack size={16} />
      </button>
      <button
        type="button"
        className="mp-btn mp-play"
        title={state.playing ? "Pausa" : "Reproducir"}
        onClick={send("toggle")}
      >
        {state.playing ? <Pause size={18} /> : <Play size={18} />}
      </button>
      <button type="button" className="mp-btn" title="Siguiente" disabled={!state.canNext} onClick={send("next")}>
        <SkipForward size={16} />
      </button>
    </div>
  );
}
