// The head activity drawn inside the pill, one look per kind.
import { m } from "motion/react";
import type { ReactNode } from "react";
import { Icon } from "../panels/Icon";
import { formatBytes } from "../panels/format";
import type { Activity } from "./activities";
import "../panels/panelStyles.css";
import "./ActivityView.css";

const iconIn = {
  initial: { scale: 0.4, rotate: -20, opacity: 0 },
  animate: { scale: 1, rotate: 0, opacity: 1 },
  transition: { type: "spring" as const, stiffness: 520, damping: 18, delay: 0.08 },
};

function Lead({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <m.div className={"act-icon" + (className ? " " + className : "")} {...iconIn}>
      {children}
    </m.div>
  );
}

function Text({ children, oneLine }: { children: ReactNode; oneLine?: boolean }) {
  return (
    <m.div
      className="act-text"
      initial={{ x: 10, opacity: 0 }}
      animate={{ x: 0, opacity: 1 }}
      transition={{ duration: 0.25, delay: oneLine ? 0.08 : 0.12 }}
    >
      {children}
    </m.div>
  );
}

const str = (v: unknown) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

export function ActivityView({ activity, avatar }: { activity: Activity; avatar?: ReactNode }) {
  const d = activity.data;
  switch (activity.kind) {
    case "volume": {
      const muted = d.muted === true;
      const volume = num(d.volume);
      const icon = muted || volume === 0 ? "volume-x" : volume < 0.5 ? "volume-1" : "volume-2";
      return (
        <div className="activity">
          <Lead>
            <Icon name={icon} size={18} />
          </Lead>
          <div className="bar act-bar">
            <m.div
              className="bar-fill"
              initial={false}
              animate={{ width: `${muted ? 0 : volume * 100}%` }}
              transition={{ type: "spring", stiffness: 500, damping: 40 }}
            />
          </div>
          <div className="act-number">{muted ? "—" : Math.round(volume * 100)}</div>
        </div>
      );
    }
    case "notification":
      return (
        <div className="activity">
          <Lead className="act-square">
            <m.span
              style={{ display: "inline-flex" }}
              animate={{ rotate: [0, -14, 12, -8, 6, 0] }}
              transition={{ duration: 0.6, delay: 0.3 }}
            >
              <Icon name="bell" size={18} />
            </m.span>
          </Lead>
          <Text>
            <div className="act-line">
              <b>{str(d.title)}</b> <span className="faint">{str(d.app)}</span>
            </div>
            <div className="act-line secondary">{str(d.body)}</div>
          </Text>
          {avatar}
        </div>
      );
    case "download": {
      const done = d.done === true;
      const bytes = typeof d.bytes === "number" ? d.bytes : null;
      return (
        <div className="activity">
          <Lead className={"act-square" + (done ? " ok" : "")}>
            {done ? (
              <Icon name="check" size={18} />
            ) : (
              <m.span
                style={{ display: "inline-flex" }}
                animate={{ y: [0, 3, 0] }}
                transition={{ duration: 1, repeat: Infinity }}
              >
                <Icon name="arrow-down-to-line" size={18} />
              </m.span>
            )}
          </Lead>
          <Text>
            <div className="act-line">
              <b>{done ? "Descarga completada" : "Descargando…"}</b>
            </div>
            <div className="act-line secondary">
              {str(d.name)}
              {!done && bytes !== null ? " · " + formatBytes(bytes) : ""}
            </div>
          </Text>
        </div>
      );
    }
    case "transfer": {
      const bytes = num(d.bytes);
      const total = num(d.total);
      const pct = total > 0 ? Math.round(Math.min(1, bytes / total) * 100) : 0;
      const out = d.dir === "out";
      return (
        <div className="activity">
          <Lead className="act-square">
            <Icon name={out ? "arrow-up" : "arrow-down"} size={18} />
          </Lead>
          <Text>
            <div className="act-line">
              <b>{out ? "Enviando al móvil" : "Recibiendo del móvil"}</b> <span>{pct}%</span>
            </div>
            <div className="act-line secondary">
              {str(d.name)} · {formatBytes(bytes)}
              {total > 0 ? " / " + formatBytes(total) : ""}
            </div>
            <div className="bar">
              <m.div className="bar-fill accent" animate={{ width: `${pct}%` }} transition={{ duration: 0.2 }} />
            </div>
          </Text>
        </div>
      );
    }
    case "privacy": {
      const camera = d.camera ? str(d.camera) : null;
      return (
        <div className="activity">
          <Lead>
            {camera ? (
              <Icon name="camera" size={18} color="var(--ok)" />
            ) : (
              <Icon name="mic" size={18} color="#ff9f0a" />
            )}
          </Lead>
          <Text oneLine>
            <div className="act-line">{camera ? "Cámara en uso · " + camera : "Micrófono en uso · " + str(d.mic)}</div>
          </Text>
        </div>
      );
    }
    case "clipboard":
      return (
        <div className="activity">
          <Lead>
            <Icon name="clipboard-check" size={18} color="var(--ok)" />
          </Lead>
          <Text oneLine>
            <div className="act-line">{d.kind === "image" ? "Imagen copiada" : str(d.text).replace(/\s+/g, " ")}</div>
          </Text>
        </div>
      );
    case "timer":
      return (
        <div className="activity">
          <Lead>
            <m.span
              style={{ display: "inline-flex" }}
              animate={{ rotate: [0, -12, 12, -12, 12, 0] }}
              transition={{ duration: 0.7, repeat: 1 }}
            >
              <Icon name="timer" size={18} color="var(--warn)" />
            </m.span>
          </Lead>
          <Text oneLine>
            <div className="act-line">
              <b>{str(d.title)}</b> {str(d.body)}
            </div>
          </Text>
          {avatar}
        </div>
      );
    case "monitor":
      return (
        <div className="activity">
          <Lead>
            <Icon name="server" size={18} color={d.status === "online" ? "var(--ok)" : "var(--bad)"} />
          </Lead>
          <Text oneLine>
            <div className="act-line">{str(d.text)}</div>
          </Text>
        </div>
      );
    default:
      return (
        <div className="activity">
          <div className="small">{str(d.text)}</div>
        </div>
      );
  }
}
