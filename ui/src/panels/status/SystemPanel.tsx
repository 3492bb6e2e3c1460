// Processor, memory and battery, and the island's own memory, every 2 s.
import { useState } from "react";
import { appApi } from "../../ipc/app";
import { systemStatsPoll } from "../../ipc/status";
import type { ProcessStats, SystemStats } from "../../ipc/types";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import { formatBytes } from "../format";
import { useSharedPoll } from "../../lib/sharedPoll";
import { observable, useStore, type Observable } from "../../lib/observable";
import { useSteppedWidth } from "../../lib/steppedWidth";
import type { PanelProps } from "../panel";
import "./status.css";

export function percentText(value: number | null): string {
  return value === null ? "—" : `${Math.round(value)}%`;
}

export function memoryPercent(stats: SystemStats | null): number | null {
  return stats && stats.memTotal > 0 ? (stats.memUsed / stats.memTotal) * 100 : null;
}

export function batteryText(stats: SystemStats | null): string {
  if (!stats) return "—";
  if (stats.batteryPercent === null) return "Sin batería";
  return `${stats.batteryPercent}%` + (stats.charging ? " · cargando" : "");
}

const GAUGE_EASE_MS = 400;
const SYSTEM_POLL_MS = 2000;

interface Figures {
  stats: SystemStats | null;
  process: ProcessStats | null;
}
const NO_FIGURES: Figures = { stats: null, process: null };

function GaugeCard({
  icon,
  name,
  value,
  detail,
}: {
  icon: string;
  name: string;
  value: number | null;
  detail: string;
}) {
  const fill = useSteppedWidth<HTMLDivElement>(Math.max(0, Math.min(100, value ?? 0)), GAUGE_EASE_MS);
  return (
    <div className="card gauge-card">
      <div className="status-row">
        <Icon name={icon} size={16} />
        <span className="status-name">{name}</span>
        <span className="status-value">{percentText(value)}</span>
      </div>
      <div className="bar">
        <div
          ref={fill}
          className="bar-fill"
          style={{ background: value !== null && value > 85 ? "var(--bad)" : "var(--accent)" }}
        />
      </div>
      <div className="tiny secondary">{detail}</div>
    </div>
  );
}

type FiguresStore = Observable<Figures>;

/** One thing the panel shows, read from the figures; its reader renders only when it changes. */
const useFigure = <T,>(figures: FiguresStore, pick: (f: Figures) => T): T =>
  useStore(figures.subscribe, () => pick(figures.get()));

function CpuCard({ figures }: { figures: FiguresStore }) {
  const cpu = useFigure(figures, (f) => f.stats?.cpu ?? null);
  return <GaugeCard icon="cpu" name="CPU" value={cpu} detail="Uso total" />;
}

function RamCard({ figures }: { figures: FiguresStore }) {
  const share = useFigure(figures, (f) => memoryPercent(f.stats));
  const detail = useFigure(
    figures,
    (f) => `${formatBytes(f.stats?.memUsed ?? 0)} / ${formatBytes(f.stats?.memTotal ?? 0)}`,
  );
  return <GaugeCard icon="memory-stick" name="RAM" value={share} detail={detail} />;
}

function BatteryRow({ figures }: { figures: FiguresStore }) {
  const text = useFigure(figures, (f) => batteryText(f.stats));
  const charging = useFigure(figures, (f) => f.stats?.charging === true && f.stats.batteryPercent !== null);
  return (
    <div className="card status-row battery-row">
      {charging ? (
        <Icon name="battery-charging" size={16} color="var(--ok)" />
      ) : (
        <Icon name="battery-medium" size={16} />
      )}
      <span className="status-name">Batería</span>
      <span className="status-value">{text}</span>
    </div>
  );
}

function ProcessRow({ figures }: { figures: FiguresStore }) {
  const text = useFigure(figures, (f) => (f.process ? formatBytes(f.process.workingSet) : "—"));
  return (
    <div className="card status-row process-row">
      <Icon name="sparkles" size={16} />
      <span className="status-name">Venno Island (proceso principal)</span>
      <span className="status-value">{text}</span>
    </div>
  );
}

export default function SystemPanel({ onClose }: PanelProps) {
  const label = useLabels();
  // The panel itself renders once: each poll changes only the figures, and
  // only a card whose shown figure changed renders again (a render of the
  // whole panel walks its frame, its animated rows and every icon).
  const [figures] = useState(() => observable<Figures>(NO_FIGURES, (a, b) => JSON.stringify(a) === JSON.stringify(b)));
  // The system figures are the gamer bar's when it polls too: one core call,
  // and the process figures asked in the same wakeup.
  useSharedPoll(systemStatsPoll, SYSTEM_POLL_MS, (systemReading) => {
    // Both answers land in one change.
    void Promise.allSettled([systemReading, appApi.processStats()]).then(([s, p]) =>
      figures.update((shown) => ({
        // A failed read keeps the figures shown.
        stats: s.status === "fulfilled" ? s.value : shown.stats,
        process: p.status === "fulfilled" ? p.value : shown.process,
      })),
    );
  });

  return (
    <PanelFrame title={label("system")} icon="activity" onClose={onClose}>
      <div className="gauge-pair">
        <CpuCard figures={figures} />
        <RamCard figures={figures} />
      </div>
      <BatteryRow figures={figures} />
      <ProcessRow figures={figures} />
    </PanelFrame>
  );
}
