// Elapsed time, the position bar (click to seek) and the remaining time.
import type { MouseEvent } from "react";
import type { MediaState } from "../../ipc";
import { mediaApi } from "../../ipc/media";
import { formatDuration } from "../format";
import { barFraction, remainingText } from "./nowPlaying";

export function TimeRow({ state, position }: { state: MediaState; position: number }) {
  const seekable = state.canSeek && state.durationMs > 0;
  const seek = (e: MouseEvent<HTMLDivElement>) => {
    if (!seekable) return;
    const box = e.currentTarget.getBoundingClientRect();
    const fraction = box.width > 0 ? Math.max(0, Math.min(1, (e.clientX - box.left) / box.width)) : 0;
    mediaApi.control("seek", Math.round(fraction * state.durationMs)).catch(() => {});
  };
  return (
    <div className="mp-time">
      <span>{formatDuration(position)}</span>
      <div className={"mp-bar" + (seekable ? " seekable" : "")} onClick={seek} data-testid="mp-bar">
        <div className="mp-fill" style={{ width: `${barFraction(position, state.durationMs) * 100}%` }} />
      </div>
      <span>{remainingText(state.durationMs, position, formatDuration)}</span>
    </div>
  );
}
