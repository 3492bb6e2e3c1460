// The history of every monitor, kept in web storage under "venno.monitors"
// (mirrored to the core like every "venno." key).
import { listeners, useObservable } from "../../lib/observable";
import type { MonitorResult } from "../../ipc/types";

export type MonitorStatus = "online" | "degraded" | "offline" | "unknown";

export interface HistoryEntry {
  at: number;
  status: MonitorStatus;
  latencyMs: number | null;
}

export interface MonitorRecord {
  status: MonitorStatus;
  last: MonitorResult | null;
  lastCheck: number;
  fails: number;
  history: HistoryEntry[];
  upChecks: number;
  totalChecks: number;
}

export type MonitorMap = Readonly<Record<string, MonitorRecord>>;

export interface RecordOutcome {
  /** The last known status other than "unknown" before this result, if any. */
  prev: MonitorStatus | undefined;
  next: MonitorStatus;
}

export const MONITORS_KEY = "venno.monitors";
export const HISTORY_LIMIT = 60;

const fresh = (): MonitorRecord => ({
  status: "unknown",
  last: null,
  lastCheck: 0,
  fails: 0,
  history: [],
  upChecks: 0,
  totalChecks: 0,
});

function readStored(storage: Storage | undefined): Record<string, MonitorRecord> {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(MONITORS_KEY) ?? "{}");
    return parsed && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, MonitorRecord>)
      : {};
  } catch {
    return {};
  }
}

function lastKnown(history: readonly HistoryEntry[]): MonitorStatus | undefined {
  for (let i = history.length - 1; i >= 0; i--) if (history[i].status !== "unknown") return history[i].status;
  return undefined;
}

export interface MonitorStore {
  get(): MonitorMap;
  subscribe(listener: () => void): () => void;
  record(id: string, result: MonitorResult): RecordOutcome;
  remove(id: string): void;
}

export function createMonitorStore(
  storage: () => Storage | undefined = () => globalThis.localStorage,
  now: () => number = Date.now,
): MonitorStore {
  // Read on first use: the boot fills web storage from the core before the island draws.
  let map: Record<string, MonitorRecord> | null = null;
  const changes = listeners();
  const current = () => (map ??= readStored(storage()));
  const commit = (next: Record<string, MonitorRecord>) => {
    map = next;
    try {
      storage()?.setItem(MONITORS_KEY, JSON.stringify(next));
    } catch {
      // The map in memory stays current.
    }
    changes.emit();
  };
  return {
    get: current,
    subscribe: changes.subscribe,
    record(id, result) {
      const before = current()[id] ?? fresh();
      const history = Array.isArray(before.history) ? before.history : [];
      const offline = result.status === "offline";
      const fails = offline ? (before.fails ?? 0) + 1 : 0;
      const status: MonitorStatus = offline
        ? fails >= 2 || before.status === "offline"
          ? "offline"
          : "unknown"
        : result.status;
      const at = now();
      const next: MonitorRecord = {
        status,
        last: result,
        lastCheck: at,
        fails,
        history: [...history, { at, status, latencyMs: result.latencyMs }].slice(-HISTORY_LIMIT),
        upChecks: (before.upChecks ?? 0) + (offline ? 0 : 1),
        totalChecks: (before.totalChecks ?? 0) + 1,
      };
      commit({ ...current(), [id]: next });
      return { prev: lastKnown(history), next: status };
    },
    remove(id) {
      if (!(id in current())) return;
      const next = { ...current() };
      delete next[id];
      commit(next);
    },
  };
}

export const monitorStore = createMonitorStore();

export function useMonitors(): MonitorMap {
  return useObservable(monitorStore);
}
