import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useStore } from "../lib/observable";
import type { Settings } from "./defaults";
import { createSettingsStore, type SettingsStore } from "./settingsStore";

export interface SettingsApi {
  settings: Settings;
  ready: boolean;
  update(fn: (current: Settings) => Settings): void;
  set<K extends keyof Settings>(key: K, value: Settings[K]): void;
  patch<K extends keyof Settings>(key: K, partial: Partial<Settings[K]>): void;
}

const SettingsContext = createContext<SettingsApi | null>(null);

export function SettingsProvider({ children, store }: { children?: ReactNode; store?: SettingsStore }) {
  const [own] = useState(() => store ?? createSettingsStore());
  useEffect(() => own.start(), [own]);
  const snap = useStore(own.subscribe, own.getSnapshot);
  const value = useMemo<SettingsApi>(
    () => ({
      settings: snap.settings,
      ready: snap.ready,
      update: own.update,
      set: (key, v) => own.update((d) => ({ ...d, [key]: v })),
      patch: (key, partial) => own.update((d) => ({ ...d, [key]: { ...(d[key] as object), ...(partial as object) } })),
    }),
    [snap, own],
  );
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsApi {
  const ctx = useContext(SettingsContext);
  if (!ctx) throw new Error("useSettings fuera de SettingsProvider");
  return ctx;
}
