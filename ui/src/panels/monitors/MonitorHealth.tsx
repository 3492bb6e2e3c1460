// The status line and the history bars under each monitor.
import type { MonitorRecord } from "./store";
import { barColor, clockWithSeconds, statusLine } from "./format";

export const BARS = 30;

export function MonitorHealth({ record }: { record: MonitorRecord | undefined }) {
  const bars = record?.history?.slice(-BARS) ?? [];
  return (
    <div className="mon-health">
      <div className="mon-status tiny secondary">{statusLine(record)}</div>
      {bars.length > 0 ? (
        <div className="mon-bars" aria-label="Historial">
          {bars.map((h, i) => (
            <span
              key={i}
              className="mon-bar"
              style={{ background: barColor[h.status] ?? barColor.unknown }}
              title={`${clockWithSeconds(h.at)} · ${h.status}`}
            />
          ))}
        </div>
      ) : null}
    </div>
  );
}
