// Audio from an https address: speed, download, and a transcript whose lines
// follow the playback and seek to their time when clicked.
import { useRef, useState } from "react";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import type { BlockViewProps } from "../types";
import { useDownload } from "../useDownload";
import { playableSource } from "./mediaSource";
import { clock, transcriptLines, type TranscriptLine } from "./transcript";

function Transcript({ lines, at, seek }: { lines: TranscriptLine[]; at: number; seek(t: number): void }) {
  return (
    <div className="rich-transcript">
      {lines.map((line, k) => {
        const next = lines.slice(k + 1).find((l) => l.t !== null);
        const current = line.t !== null && at >= line.t && (!next || next.t === null || at < next.t);
        return (
          <div
            key={k}
            className={"rich-transcript-line" + (current ? " current" : "")}
            onClick={() => line.t !== null && seek(line.t)}
          >
            {line.t !== null && <span className="rich-note">{clock(line.t)} </span>}
            {line.text}
          </div>
        );
      })}
    </div>
  );
}

export function AudioBlock({ block }: BlockViewProps) {
  const [failed, setFailed] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [at, setAt] = useState(0);
  const [status, download] = useDownload();
  const player = useRef<HTMLMediaElement | null>(null);
  if (block.state === "loading") return <Waiting text="Cargando audio…" />;
  const source = playableSource(block);
  if ("error" in source) return <InvalidBlock what="el audio" error={source.error} raw={block.content} />;
  const { src, title } = source;
  const lines = transcriptLines(source.transcript);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">{title}</span>
        <label>
          Velocidad{" "}
          <select
            value={speed}
            onChange={(e) => {
              const v = Number(e.currentTarget.value);
              setSpeed(v);
              if (player.current) player.current.playbackRate = v;
            }}
          >
            {[0.5, 0.75, 1, 1.25, 1.5, 2].map((v) => (
              <option key={v} value={v}>
                {v}×
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="rich-btn" onClick={() => download(src)}>
          Descargar
        </button>
        {status && <span className="rich-note">{status}</span>}
      </div>
      <audio
        ref={(el) => {
          player.current = el;
        }}
        className="rich-audio"
        src={src}
        controls
        preload="metadata"
        onError={() => setFailed(true)}
        onTimeUpdate={(e) => setAt(e.currentTarget.currentTime)}
      />
      {failed && <div className="rich-note">No se pudo reproducir el audio.</div>}
      {lines.length > 0 && (
        <Transcript
          lines={lines}
          at={at}
          seek={(t) => {
            if (!player.current) return;
            player.current.currentTime = t;
            void player.current.play().catch(() => {});
          }}
        />
      )}
    </div>
  );
}
