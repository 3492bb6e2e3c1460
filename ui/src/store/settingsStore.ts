// The settings document of the running page: loaded once from the core,
// changed by the panels, written back whole shortly after each change.
import { earlyOrInvoke, inHost, listenEvent } from "../ipc";
import { islandEvents } from "../ipc/island";
import { settingsApi } from "../ipc/settings";
import { defaultSettings, type Settings } from "./defaults";
import { mergeSettings, migrateSettings, normalizeIntegers } from "./merge";
import { listeners } from "../lib/observable";

/** A burst of changes (a dragged slider) is written once, this long after the last one. */
export const WRITE_DELAY_MS = 120;

export interface SettingsSnapshot {
  settings: Settings;
  ready: boolean;
}

export interface SettingsStore {
  getSnapshot(): SettingsSnapshot;
  subscribe(listener: () => void): () => void;
  update(fn: (current: Settings) => Settings): void;
  /** Loads the stored document (once); settles when it is in. */
  load(): Promise<void>;
  /** Loads the stored document (once) and installs the flush triggers; returns their removal. */
  start(): () => void;
  /** Sends the pending document now, if there is one. */
  flush(): void;
}

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

deepFreeze(defaultSettings);

export function createSettingsStore(): SettingsStore {
  let snapshot: SettingsSnapshot = { settings: defaultSettings, ready: !inHost };
  let loaded = !inHost;
  let loading: Promise<void> | null = null;
  let pending: Settings | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const changes = listeners();

  const publish = (next: SettingsSnapshot) => {
    snapshot = next;
    changes.emit();
  };

  const send = (doc: Settings) => {
    settingsApi.set(doc).catch(() => {
      // The page keeps its document; the next change writes it again.
    });
  };

  const flush = () => {
    // Until the stored document is in, a write would replace it with defaults.
    if (!loaded) return;
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (pending === null) return;
    const doc = pending;
    pending = null;
    send(doc);
  };

  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      flush();
    }, WRITE_DELAY_MS);
  };

  const update = (fn: (current: Settings) => Settings) => {
    const next = normalizeIntegers(fn(snapshot.settings));
    if (next === snapshot.settings) return;
    pending = next;
    if (loaded) schedule();
    publish({ ...snapshot, settings: next });
  };

  const fetchStored = async () => {
    let doc: Settings = defaultSettings;
    try {
      // Asked for as the document started: the island draws one round trip sooner.
      const stored = await earlyOrInvoke<unknown>("settings_get");
      const merged = mergeSettings(defaultSettings, stored);
      try {
        const fixed = normalizeIntegers(migrateSettings(merged));
        doc = fixed;
        if (fixed !== merged) send(fixed);
      } catch {
        // Profiles we cannot read: run on the defaults until the user changes something.
      }
    } catch {
      // No stored document: the defaults stand.
    }
    loaded = true;
    pending = null;
    publish({ settings: doc, ready: true });
  };

  const load = () => {
    if (!inHost) return Promise.resolve();
    loading ??= fetchStored();
    return loading;
  };

  const start = () => {
    void load();
    const stopFlushEvent = listenEvent(islandEvents.flush, flush);
    window.addEventListener("pagehide", flush);
    window.addEventListener("beforeunload", flush);
    document.addEventListener("visibilitychange", flush);
    return () => {
      stopFlushEvent();
      window.removeEventListener("pagehide", flush);
      window.removeEventListener("beforeunload", flush);
      document.removeEventListener("visibilitychange", flush);
    };
  };

  return {
    getSnapshot: () => snapshot,
    subscribe: changes.subscribe,
    update,
    load,
    start,
    flush,
  };
}
