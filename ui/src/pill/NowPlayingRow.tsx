// The compact row while something plays: cover, title and artist, an equaliser.
import { Music } from "lucide-react";
import type { ReactNode } from "react";
import type { MediaState, PrivacyState } from "../ipc";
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

function Equaliser({ playing, still }: { playing: boolean; still: boolean }) {
  return (
    <span className={"eq" + (playing && !still ? " playing" : "")} data-playing={playing}>
      {PERIODS.map((p, i) => (
        <span
          key={i}
          className="eq-bar"
          style={
            playing && !still
              ? { animationDuration: `${p}s`, animationDelay: `${PHASES[i]}s` }
              : { height: still && playing ? "60%" : "30%" }
          }
        />
      ))}
    </span>
  );
}

export function NowPlayingRow({ media, avatar, privacy }: NowPlayingRowProps) {
  const { settings } = useSettings();
  const still = settings.animations.level !== "full";
  return (
    <div className="np-row">
      {media.cover ? (
        <img className="np-cover" src={media.cover} alt="" draggable={false} />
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
