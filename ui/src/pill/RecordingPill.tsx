// The pill while the screen recorder runs: a pulsing dot, the time, a stop button.
import { useEffect, useState } from "react";
import type { RecorderState } from "../ipc";
import { recorderApi } from "../ipc/recorder";
import { formatDuration } from "../panels/format";
import "./pill.css";

export function RecordingPill({ recorder }: { recorder: RecorderState }) {
  const paused = recorder.status === "paused";
  // The core reports only on start, pause and resume: the time runs on here.
  const [since, setSince] = useState(() => Date.now());
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setSince(Date.now());
    setNow(Date.now());
  }, [recorder]);
  useEffect(() => {
    if (paused) return;
    const id = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(id);
  }, [paused]);
  const elapsed = paused ? recorder.elapsedMs : recorder.elapsedMs + Math.max(0, now - since);
  return (
    <div className="rec-pill">
      <span className={"rec-dot" + (paused ? "" : " live")} />
      <span className="rec-label">{paused ? "Grabación en pausa" : "Grabando"}</span>
      <span className="rec-time">{formatDuration(elapsed)}</span>
      <button
        type="button"
        className="rec-stop"
        title="Detener"
        onClick={(e) => {
          e.stopPropagation();
          recorderApi.stop().catch(() => {});
        }}
      >
        <span className="rec-square" />
      </button>
    </div>
  );
}
