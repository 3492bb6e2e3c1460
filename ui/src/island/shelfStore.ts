// Files held on the island, kept in web storage (and so in the core's mirror)
// until their time is up.
import { observable } from "../lib/observable";

export const SHELF_KEY = "venno.shelf";
export const SHELF_UNTIL_KEY = "venno.shelf.until";
export const SHELF_MAX = 40;

function readPaths(): string[] {
  try {
    const list = JSON.parse(localStorage.getItem(SHELF_KEY) ?? "[]");
    return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

function readUntil(): number {
  try {
    const n = Number(localStorage.getItem(SHELF_UNTIL_KEY) ?? "0");
    return Number.isFinite(n) ? n : 0;
  } catch {
    return 0;
  }
}

const sameList = (a: string[], b: string[]) => a.length === b.length && a.every((p, i) => p === b[i]);

export const shelfPaths = observable<string[]>(readPaths(), sameList);
export const shelfUntil = observable<number>(readUntil());

function store(key: string, value: string | null) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Held files stay in memory.
  }
}

function setPaths(paths: string[]) {
  shelfPaths.set(paths);
  store(SHELF_KEY, JSON.stringify(paths));
}

export function holdOnShelf(paths: string[], minutes = 10): void {
  setPaths(paths.slice(0, SHELF_MAX));
  const until = Date.now() + minutes * 60_000;
  shelfUntil.set(until);
  store(SHELF_UNTIL_KEY, String(until));
}

export function addToShelf(paths: string[]): void {
  const merged: string[] = [];
  for (const p of [...paths, ...shelfPaths.get()]) if (!merged.includes(p)) merged.push(p);
  setPaths(merged.slice(0, SHELF_MAX));
}

export function removeFromShelf(paths: string[]): void {
  const drop = new Set(paths);
  setPaths(shelfPaths.get().filter((p) => !drop.has(p)));
}

export function clearShelf(): void {
  setPaths([]);
  shelfUntil.set(0);
  store(SHELF_UNTIL_KEY, null);
}

// Held files leave at their time, also when that time passed while the program was closed.
let expiry: ReturnType<typeof setTimeout> | null = null;
function armExpiry() {
  if (expiry !== null) clearTimeout(expiry);
  expiry = null;
  const until = shelfUntil.get();
  if (shelfPaths.get().length === 0 || until <= 0) return;
  expiry = setTimeout(clearShelf, Math.max(0, until - Date.now()));
}
shelfPaths.subscribe(armExpiry);
shelfUntil.subscribe(armExpiry);
armExpiry();
