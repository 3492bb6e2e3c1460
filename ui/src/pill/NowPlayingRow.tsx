// The compact row while something plays: cover, title and artist, an equaliser.
import { Music } from "lucide-react";
import type { ReactNode } from "react";
import type { MediaState, PrivacyState } from "../ipc";
import { coverToShow } from "../island/mediaStore";
import { useSettings } from "../store";
import { PrivacyDots } from "./PrivacyDots";
import "./pill.css";

export interface NowPlayingRowProps {
  media: MediaState;
  avatar?: ReactNode;
  privacy?: PrivacyState | null;
}

const PERIODS = [0.9, 0.7, 1.05, 0.8, 0.95];
const PHASES = [0, -0.2, -0.5, -0.35, -0.1];

/** How the bars stand when they do not swing: 60 % whenever animations are cut back, else 30 % while paused. */
export function equaliserRest(playing: boolean, still: boolean): string | null {
  if (still) return "60%";
  return playing ? null : "30%";
}

function Equaliser({ playing, still }: { playing: boolean; still: boolean }) {
  const rest = equaliserRest(playing, still);
  return (
    <span className={"eq" + (rest === null ? " playing" : "")} data-playing={playing}>
      {PERIODS.map((p, i) => (
        <span
          key={i}
          className="eq-bar"
          style={rest === null ? { animationDuration: `${p}s`, animationDelay: `${PHASES[i]}s` } : { height: rest }}
        />
      ))}
    </span>
  );
}

export function NowPlayingRow({ media, avatar, privacy }: NowPlayingRowProps) {
  const { settings } = useSettings();
  const still = settings.animations.level !== "full";
  const cover = coverToShow(media.cover);
  return (
    <div className="np-row">
      {cover ? (
        <img className="np-cover" src={cover} alt="" draggable={false} />
      ) : (
        <span className="np-cover np-cover-empty">
          <Music size={13} />
        </span>
      )}
      <span className="np-text">
        <span className="np-title">{media.title}</span>
        <span className="np-artist">{media.artist}</span>
      </span>
      <PrivacyDots privacy={privacy} />
      <Equaliser playing={media.playing} still={still} />
      {avatar ?? null}
    </div>
  );
}
