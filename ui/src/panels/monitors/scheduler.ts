// Runs every monitor's check on its interval while the page lives, records
// the answers and announces a monitor going down or coming back.
import { useEffect } from "react";
import { monitorsApi } from "../../ipc/monitors";
import type { MonitorResult } from "../../ipc/types";
import { activityQueue } from "../../island/activities";
import { notify } from "../../island/notifications";
import { setAvatarMood } from "../../avatar";
import type { Settings } from "../../store";
import { monitorStore, type MonitorStore } from "./store";

export const WEBSITE_FIRST_MS = 1500;
export const SERVER_FIRST_MS = 2000;
export const STAGGER_MS = 700;
export const MIN_INTERVAL_SEC = 30;
export const LOW_POWER_FACTOR = 3;

export type MonitorCheck =
  { kind: "website"; url: string } | { kind: "server"; host: string; port: number; protocol: string };

export interface ScheduledMonitor {
  id: string;
  label: string;
  check: MonitorCheck;
  firstMs: number;
  everyMs: number;
}

type ScheduleSettings = Pick<Settings, "monitors" | "performance">;

export function websiteLabel(url: string): string {
  return url.replace(/^https?:\/\//, "");
}

/** What to check and when, from the settings alone. */
export function buildSchedule(settings: ScheduleSettings): ScheduledMonitor[] {
  const factor = settings.performance.lowPower ? LOW_POWER_FACTOR : 1;
  const every = (intervalSec: number) => Math.max(MIN_INTERVAL_SEC, Number(intervalSec) || 0) * 1000 * factor;
  const websites = settings.monitors.websites.map((w, n) => ({
    id: w.id,
    label: websiteLabel(w.url),
    check: { kind: "website", url: w.url } as const,
    firstMs: WEBSITE_FIRST_MS + STAGGER_MS * n,
    everyMs: every(w.intervalSec),
  }));
  const servers = settings.monitors.servers.map((s, n) => ({
    id: s.id,
    label: s.name || s.host,
    check: { kind: "server", host: s.host, port: s.port, protocol: s.protocol } as const,
    firstMs: SERVER_FIRST_MS + STAGGER_MS * n,
    everyMs: every(s.intervalSec),
  }));
  return [...websites, ...servers];
}

export interface SchedulerDeps {
  check(check: MonitorCheck): Promise<MonitorResult>;
  store: MonitorStore;
}

const defaultDeps: SchedulerDeps = {
  check: (c) =>
    c.kind === "website" ? monitorsApi.checkWebsite(c.url) : monitorsApi.checkServer(c.host, c.port, c.protocol),
  store: monitorStore,
};

/** One check: recorded, and announced when the monitor went down or came back. */
export async function runMonitor(monitor: ScheduledMonitor, deps: SchedulerDeps = defaultDeps): Promise<void> {
  let result: MonitorResult;
  try {
    result = await deps.check(monitor.check);
  } catch {
    return; // the core refused the check (a bad address): nothing to record
  }
  const { prev, next } = deps.store.record(monitor.id, result);
  if (prev === undefined || prev === next || (next !== "offline" && next !== "online")) return;
  const down = next === "offline";
  const text = down ? `${monitor.label} está caído` : `${monitor.label} vuelve a estar en línea`;
  activityQueue.push({
    id: "mon:" + monitor.id,
    kind: "monitor",
    priority: 75,
    ttl: 5000,
    data: { status: next, text },
  });
  notify({ app: "Monitor", title: monitor.label, body: text, priority: down ? 2 : 1 });
  if (down) setAvatarMood("error", 2500);
}

/** Starts every monitor's timers; the answer clears them all. */
export function startSchedule(settings: ScheduleSettings, deps: SchedulerDeps = defaultDeps): () => void {
  const timeouts: ReturnType<typeof setTimeout>[] = [];
  const intervals: ReturnType<typeof setInterval>[] = [];
  for (const monitor of buildSchedule(settings)) {
    timeouts.push(
      setTimeout(() => {
        void runMonitor(monitor, deps);
        intervals.push(setInterval(() => void runMonitor(monitor, deps), monitor.everyMs));
      }, monitor.firstMs),
    );
  }
  return () => {
    for (const t of timeouts) clearTimeout(t);
    for (const i of intervals) clearInterval(i);
  };
}

/** The scheduler of the island root: rebuilt from scratch whenever the monitors or low power change. */
export function useMonitorScheduler(settings: ScheduleSettings): void {
  const key = JSON.stringify([settings.monitors.websites, settings.monitors.servers, settings.performance.lowPower]);
  useEffect(() => {
    const [websites, servers, lowPower] = JSON.parse(key) as [
      Settings["monitors"]["websites"],
      Settings["monitors"]["servers"],
      boolean,
    ];
    return startSchedule({ monitors: { websites, servers }, performance: { lowPower } } as ScheduleSettings);
  }, [key]);
}
