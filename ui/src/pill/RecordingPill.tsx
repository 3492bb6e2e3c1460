// The pill while the screen recorder runs: a pulsing dot, the time, a stop button.
import { useEffect, useState } from "react";
import { api2, type RecorderState } from "../ipc";
import "./pill.css";

export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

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
      <span className="rec-time">{formatElapsed(elapsed)}</span>
      <button
        type="button"
        className="rec-stop"
        title="Detener"
        onClick={(e) => {
          e.stopPropagation();
          api2.recStop().catch(() => {});
        }}
      >
        <span className="rec-square" />
      </button>
    </div>
  );
}
