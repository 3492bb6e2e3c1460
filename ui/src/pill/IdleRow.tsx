// The resting pill: the clock on the left, badges, privacy dots and the
// avatar on the right.
import { useEffect, useState, type ReactNode } from "react";
import type { PrivacyState } from "../ipc";
import { useSettings } from "../store";
import { PrivacyDots } from "./PrivacyDots";
import "./pill.css";

export interface IdleRowProps {
  /** The avatar to show at the right end, or nothing when the assistant is off. */
  avatar?: ReactNode;
  privacy?: PrivacyState | null;
  /** Centred content, as inside the hover state. */
  centred?: boolean;
  /** A phone transfer session is running. */
  transferActive?: boolean;
  open?(id: string): void;
}

const CLOCK_REFRESH_MS = 15_000;

export function clockText(date: Date, h24: boolean): string {
  let h = date.getHours();
  if (!h24) h = h % 12 === 0 ? 12 : h % 12;
  return `${String(h).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

function Clock({ h24 }: { h24: boolean }) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), CLOCK_REFRESH_MS);
    return () => clearInterval(id);
  }, []);
  return <span className="idle-clock">{clockText(now, h24)}</span>;
}

export function IdleRow({ avatar, privacy, centred = false, transferActive = false, open }: IdleRowProps) {
  const { settings } = useSettings();
  return (
    <div className={"idle-row" + (centred ? " centred" : "")}>
      {settings.idle.content === "clock" ? <Clock h24={settings.idle.clock24h} /> : <span />}
      <span className="idle-right">
        {transferActive ? (
          <span
            className="pill-badge"
            title="Venno Transfer activo"
            onClick={(e) => {
              e.stopPropagation();
              open?.("transfer");
            }}
          >
            ⇅
          </span>
        ) : null}
        <PrivacyDots privacy={privacy} />
        {avatar ?? null}
      </span>
    </div>
  );
}
