// Files held on the island: the list and its expiry live in web storage (and
// so in the core's key-value mirror), so they outlast a restart until the
// expiry passes.
import { lazyObservable, observable, sameList } from "../../lib/observable";

export const SHELF_KEY = "venno.shelf";
export const SHELF_UNTIL_KEY = "venno.shelf.until";
export const MAX_HELD = 40;
export const DEFAULT_SHELF_MINUTES = 10;

// setTimeout fires at once for delays beyond a signed 32-bit count of ms.
const LONGEST_TIMER_MS = 2 ** 31 - 1;

function uniqueFirst(paths: readonly string[]): string[] {
  return [...new Set(paths)].slice(0, MAX_HELD);
}

function readPaths(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(SHELF_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return uniqueFirst(parsed.filter((p): p is string => typeof p === "string" && p !== ""));
  } catch {
    return [];
  }
}

function readUntil(): number {
  try {
    const n = Number(localStorage.getItem(SHELF_UNTIL_KEY) ?? "0");
    return Number.isFinite(n) && n > 0 ? n : 0;
  } catch {
    return 0;
  }
}

function store(key: string, value: string | null) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Quota or a blocked storage: the files stay held for this page's life.
  }
}

// Both read from web storage at their first use, not when this code loads:
// the page loads it before the core's values are mirrored into web storage.
/** Held paths, newest first. */
export const shelfPaths = lazyObservable(() => observable<string[]>(readPaths(), sameList), watchExpiry);
/** Unix ms at which the held files are let go; 0 = never. */
export const shelfUntil = lazyObservable(() => observable<number>(readUntil()), watchExpiry);

/** Paths handed to the transfer or compressor panel, which take them on open. */
export const transferQueue: { paths: string[] } = { paths: [] };

function setPaths(paths: string[]) {
  shelfPaths.set(paths);
  store(SHELF_KEY, JSON.stringify(shelfPaths.get()));
}

function setUntil(until: number) {
  shelfUntil.set(until);
  store(SHELF_UNTIL_KEY, until > 0 ? String(until) : null);
}

/** Holds these files (replacing any held ones) for `minutes` from now. */
export function holdOnShelf(paths: readonly string[], minutes: number = DEFAULT_SHELF_MINUTES) {
  const span = Number.isFinite(minutes) && minutes > 0 ? minutes : DEFAULT_SHELF_MINUTES;
  // The new deadline goes first so the old one never judges the new files.
  setUntil(Date.now() + span * 60_000);
  setPaths(uniqueFirst(paths));
}

/** Puts these files in front of the held ones; the expiry stays as it is. */
export function addToShelf(paths: readonly string[]) {
  setPaths(uniqueFirst([...paths, ...shelfPaths.get()]));
}

/**
 * Lets these files go. Once nothing is left the expiry goes too, so that
 * files added later are not dropped at once by an old deadline.
 */
export function removeFromShelf(paths: readonly string[]) {
  const gone = new Set(paths);
  const left = shelfPaths.get().filter((p) => !gone.has(p));
  setPaths(left);
  if (left.length === 0 && shelfUntil.get() !== 0) setUntil(0);
}

export function clearShelf() {
  shelfPaths.set([]);
  store(SHELF_KEY, "[]");
  setUntil(0);
}

/** Whole minutes left before the held files go (never negative). */
export function minutesLeft(until: number, now: number): number {
  return Math.max(0, Math.ceil((until - now) / 60_000));
}

let expiry: ReturnType<typeof setTimeout> | null = null;

function armExpiry() {
  if (expiry !== null) clearTimeout(expiry);
  expiry = null;
  const until = shelfUntil.get();
  if (shelfPaths.get().length === 0 || until <= 0) return;
  const left = until - Date.now();
  if (left <= 0) {
    clearShelf();
    return;
  }
  expiry = setTimeout(armExpiry, Math.min(left, LONGEST_TIMER_MS));
}

let watching = false;

// From the first use of either value on, the expiry follows both.
function watchExpiry() {
  if (watching) return;
  watching = true;
  shelfPaths.subscribe(armExpiry);
  shelfUntil.subscribe(armExpiry);
  armExpiry();
}
