// The small contents of the pill outside panels and activities.
import { motion } from "motion/react";
import type { MediaState, RecorderState } from "../ipc";
import { Icon } from "../panels/Icon";

export function IdleRow({ centred }: { centred?: boolean }) {
  return <div className={"idle-row" + (centred ? " centred" : "")} />;
}

export function NowPlayingRow({ media }: { media: MediaState }) {
  return (
    <div className="np-row">
      <div className="np-cover">
        {media.cover ? <img src={media.cover} alt="" /> : <Icon name="eighth-note" size={13} />}
      </div>
      <div className="np-text">
        <div className="np-title">{media.title}</div>
        <div className="np-artist">{media.artist}</div>
      </div>
    </div>
  );
}

export function RecordingPill({ recorder }: { recorder: RecorderState }) {
  return (
    <div className="rec-pill">
      <span className="rec-dot" />
      <span className="rec-text">{recorder.status === "paused" ? "Grabación en pausa" : "Grabando"}</span>
    </div>
  );
}

export function GamerBar() {
  return <div className="gamer-bar small faint">Midiendo…</div>;
}

export function PlacingRow() {
  return <div className="placing-row">Arrastra y suelta</div>;
}

export function DropSplitView({ side, count }: { side: "shelf" | "ai"; count: number }) {
  const spring = { type: "spring" as const, stiffness: 380, damping: 30 };
  const half = (which: "shelf" | "ai", icon: string, title: string, text: string) => (
    <motion.div
      className={"drop-half" + (side === which ? " active" : "")}
      data-side={which}
      animate={{ flexGrow: side === which ? 1.3 : 1 }}
      transition={spring}
    >
      <div className="drop-icon">
        <Icon name={icon} size={26} strokeWidth={1.7} />
      </div>
      <b>{title}</b>
      <span className="tiny">{text}</span>
    </motion.div>
  );
  return (
    <div className="drop-split">
      {half(
        "shelf",
        "clipboard-paste",
        "Guardar en la isla",
        count === 1 ? "Arrástralo o envíalo al iPhone luego" : `${count} archivos · arrástralos o envíalos al iPhone luego`,
      )}
      {half("ai", "message-circle", "Preguntar a Venno AI", "Te explica qué es y qué contiene")}
    </div>
  );
}
