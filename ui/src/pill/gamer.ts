// Gamer mode's statistics: the polling that feeds them and the pills they become.
import { useEffect } from "react";
import { invoke, type GamerStats, type SystemStats } from "../ipc";
import { systemStatsPoll } from "../ipc/status";
import { observable } from "../lib/observable";

export const GAMER_POLL_MS = 1000;

export interface GamerReadings {
  system: SystemStats | null;
  gamer: GamerStats | null;
}

/** The last answer of each statistics command; a failed call keeps the previous one. */
export const gamerReadings = observable<GamerReadings>(
  { system: null, gamer: null },
  // The same figures again are no change: nothing follows them.
  (a, b) => JSON.stringify(a) === JSON.stringify(b),
);

export type GamerPillId = "ping" | "cpu" | "ram" | "gpu" | "battery";

export interface GamerPill {
  id: GamerPillId;
  icon: "gauge" | "cpu" | "memory-stick" | "monitor-play" | "battery-charging" | "battery-medium";
  color: string;
  value: string;
  /** Fill of the meter line, 0..1; null for none. */
  meter: number | null;
  tooltip: string;
}

export function pingColor(ms: number): string {
  if (ms < 60) return "#34d399";
  if (ms < 120) return "#fbbf24";
  return "#f87171";
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The pills to show, in order; a missing statistic has none. */
export function gamerPills({ system, gamer }: GamerReadings): GamerPill[] {
  const out: GamerPill[] = [];
  if (gamer && isNum(gamer.pingMs)) {
    out.push({
      id: "ping",
      icon: "gauge",
      color: pingColor(gamer.pingMs),
      value: String(Math.round(gamer.pingMs)),
      meter: null,
      tooltip: `Ping ${Math.round(gamer.pingMs)} ms`,
    });
  }
  if (system && isNum(system.cpu)) {
    out.push({
      id: "cpu",
      icon: "cpu",
      color: "#60a5fa",
      value: `${Math.round(system.cpu)}%`,
      meter: system.cpu / 100,
      tooltip: "CPU",
    });
  }
  if (system && isNum(system.memTotal) && system.memTotal > 0) {
    const used = (isNum(system.memUsed) ? system.memUsed : 0) / system.memTotal;
    out.push({
      id: "ram",
      icon: "memory-stick",
      color: "#a78bfa",
      value: `${Math.round(used * 100)}%`,
      meter: used,
      tooltip: "RAM",
    });
  }
  if (gamer && isNum(gamer.gpu)) {
    out.push({
      id: "gpu",
      icon: "monitor-play",
      color: "#4ade80",
      value: `${Math.round(gamer.gpu)}%`,
      meter: gamer.gpu / 100,
      tooltip: "GPU (3D)",
    });
  }
  if (system && isNum(system.batteryPercent)) {
    const charging = system.charging === true;
    out.push({
      id: "battery",
      icon: charging ? "battery-charging" : "battery-medium",
      color: "#fb923c",
      value: `${system.batteryPercent}%`,
      meter: system.batteryPercent / 100,
      tooltip: charging ? "Batería (cargando)" : "Batería",
    });
  }
  return out;
}

/** Width of the meter line as a CSS percentage. */
export function meterPercent(fraction: number): number {
  return Math.max(4, Math.min(100, fraction * 100));
}

/** Polls both statistics at once and then every second until stopped. */
export function startGamerPolling(): () => void {
  let live = true;
  const stop = systemStatsPoll.every(GAMER_POLL_MS, (systemReading) => {
    // Both answers land together: one change per tick, not two.
    void Promise.allSettled([systemReading, invoke<GamerStats>("gamer_stats")]).then(([system, gamer]) => {
      if (!live) return;
      const last = gamerReadings.get();
      gamerReadings.set({
        system: system.status === "fulfilled" ? system.value : last.system,
        gamer: gamer.status === "fulfilled" ? gamer.value : last.gamer,
      });
    });
  });
  return () => {
    live = false;
    stop();
  };
}

/** Keeps the statistics coming while `on` holds. */
export function useGamerPolling(on: boolean) {
  useEffect(() => (on ? startGamerPolling() : undefined), [on]);
}
