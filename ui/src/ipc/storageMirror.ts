// Keeps the page's "venno." web-storage keys in the core's key-value store,
// which outlives the web view's own storage.
import { earlyOrInvoke, inHost, invoke } from "./host";

export const MIRROR_PREFIX = "venno.";

// Keys whose latest value the core may not hold yet (a send failed or never
// finished). Kept outside the mirrored prefix so it is never sent itself.
export const UNSYNCED_KEY = "venno-mirror.unsynced";

interface Builtins {
  getItem: Storage["getItem"];
  setItem: Storage["setItem"];
  removeItem: Storage["removeItem"];
  clear: Storage["clear"];
  key: Storage["key"];
}

let patched = false;

function mirrored(key: string): boolean {
  return key.startsWith(MIRROR_PREFIX);
}

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function storedKeys(storage: Storage, b: Builtins): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const k = b.key.call(storage, i);
    if (k !== null) keys.push(k);
  }
  return keys;
}

/**
 * Tracks sends per key so that a key counts as synced only once the core
 * accepted its latest value; the set survives reloads in web storage.
 */
function createSync(storage: Storage, b: Builtins) {
  const unsynced = new Set<string>();
  const latest = new Map<string, number>();
  let seq = 0;

  try {
    const raw = b.getItem.call(storage, UNSYNCED_KEY);
    const list: unknown = raw ? JSON.parse(raw) : [];
    if (Array.isArray(list)) for (const k of list) if (typeof k === "string" && mirrored(k)) unsynced.add(k);
  } catch {
    // An unreadable record only loses the protection for the old keys.
  }

  const save = () => {
    try {
      if (unsynced.size === 0) b.removeItem.call(storage, UNSYNCED_KEY);
      else b.setItem.call(storage, UNSYNCED_KEY, JSON.stringify([...unsynced]));
    } catch {
      // Quota: the keys stay protected for this page's life.
    }
  };

  const send = (key: string, value: string | null) => {
    const mine = ++seq;
    latest.set(key, mine);
    if (!unsynced.has(key)) {
      unsynced.add(key);
      save();
    }
    invoke("kv_set", { key, value }).then(
      () => {
        if (latest.get(key) !== mine) return;
        latest.delete(key);
        unsynced.delete(key);
        save();
      },
      () => {
        // The core keeps an older value; the next boot sends the page's again.
      },
    );
  };

  return { unsynced, send, save };
}

/**
 * Copies the core's store into local web storage, then routes every later
 * write of a "venno." key back to the core. Never rejects.
 */
export async function storageMirror(): Promise<void> {
  if (!inHost || patched) return;
  const storage = localStorageOrNull();
  if (!storage) return;

  let remote: unknown;
  try {
    remote = await earlyOrInvoke("kv_all");
  } catch {
    return;
  }
  if (!remote || typeof remote !== "object" || Array.isArray(remote)) return;
  const core = remote as Record<string, unknown>;

  const proto = Storage.prototype;
  const b: Builtins = {
    getItem: proto.getItem,
    setItem: proto.setItem,
    removeItem: proto.removeItem,
    clear: proto.clear,
    key: proto.key,
  };
  const sync = createSync(storage, b);
  const pendingFromBefore = new Set(sync.unsynced);

  for (const [key, value] of Object.entries(core)) {
    if (typeof value !== "string") continue;
    const local = b.getItem.call(storage, key);
    if (pendingFromBefore.has(key)) {
      // The page changed this key after the core last accepted it: the page
      // holds the newer value, so it goes up instead of being overwritten.
      if (local !== value) sync.send(key, local);
      else sync.unsynced.delete(key);
      continue;
    }
    if (local === value) continue;
    try {
      b.setItem.call(storage, key, value);
    } catch {
      // Quota: this key keeps the page's value.
    }
  }

  for (const key of storedKeys(storage, b)) {
    if (!mirrored(key) || Object.prototype.hasOwnProperty.call(core, key)) continue;
    const local = b.getItem.call(storage, key);
    if (local !== null) sync.send(key, local);
  }

  // Removed on the page but never confirmed removed in the core: only those
  // still present in the core need sending, and they were handled above.
  for (const key of pendingFromBefore) {
    if (!Object.prototype.hasOwnProperty.call(core, key) && b.getItem.call(storage, key) === null) {
      sync.unsynced.delete(key);
    }
  }
  sync.save();

  patched = true;
  proto.setItem = function setItem(this: Storage, key: string, value: string) {
    b.setItem.call(this, key, value);
    const k = String(key);
    if (this === storage && mirrored(k)) sync.send(k, String(value));
  };
  proto.removeItem = function removeItem(this: Storage, key: string) {
    b.removeItem.call(this, key);
    const k = String(key);
    if (this === storage && mirrored(k)) sync.send(k, null);
  };
  proto.clear = function clear(this: Storage) {
    if (this === storage) {
      for (const k of storedKeys(this, b)) if (mirrored(k)) sync.send(k, null);
    }
    b.clear.call(this);
    // The clear also took the record of keys still on their way to the core.
    if (this === storage) sync.save();
  };
}
