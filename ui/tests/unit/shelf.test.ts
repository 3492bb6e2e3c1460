import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPage, reload } from "../support/page";

type Shelf = typeof import("../../src/panels/shelf/shelfStore");

const MIN = 60_000;

beforeEach(() => {
  freshPage();
  vi.useFakeTimers({ now: new Date("2026-03-02T10:00:00Z") });
});

afterEach(() => {
  vi.useRealTimers();
  freshPage();
});

/** Loads the shelf as a page load does, from whatever web storage holds now. */
async function load(): Promise<Shelf> {
  vi.resetModules();
  return import("../../src/panels/shelf/shelfStore");
}

const files = (n: number, prefix = "/home/ana/f") => Array.from({ length: n }, (_, i) => `${prefix}${i}.txt`);
const stored = () => ({
  paths: JSON.parse(localStorage.getItem("venno.shelf") ?? "null"),
  until: localStorage.getItem("venno.shelf.until"),
});

describe("holding files", () => {
  it("keeps the first 40 of 50 and lets them go after the chosen minutes", async () => {
    const shelf = await load();
    shelf.holdOnShelf(files(50), 10);
    expect(shelf.shelfPaths.get()).toEqual(files(40));
    expect(stored()).toEqual({ paths: files(40), until: String(Date.now() + 10 * MIN) });
    expect(shelf.minutesLeft(shelf.shelfUntil.get(), Date.now())).toBe(10);

    await vi.advanceTimersByTimeAsync(10 * MIN - 1);
    expect(shelf.shelfPaths.get()).toHaveLength(40);
    await vi.advanceTimersByTimeAsync(1);
    expect(shelf.shelfPaths.get()).toEqual([]);
    expect(stored()).toEqual({ paths: [], until: null });
  });

  it("replaces held files and restarts the expiry; adding keeps it and puts the new files first", async () => {
    const shelf = await load();
    shelf.holdOnShelf(["/a", "/b"], 10);
    await vi.advanceTimersByTimeAsync(6 * MIN);
    shelf.holdOnShelf(["/c"], 10);
    expect(shelf.shelfPaths.get()).toEqual(["/c"]);
    const until = shelf.shelfUntil.get();
    expect(until).toBe(Date.now() + 10 * MIN);

    shelf.addToShelf(["/d", "/c", "/e"]);
    expect(shelf.shelfPaths.get()).toEqual(["/d", "/c", "/e"]);
    expect(shelf.shelfUntil.get()).toBe(until);
    await vi.advanceTimersByTimeAsync(10 * MIN);
    expect(shelf.shelfPaths.get()).toEqual([]);
  });

  it("lets go of the files a restart finds, at their original time", async () => {
    let shelf = await load();
    shelf.holdOnShelf(["/a"], 10);
    await vi.advanceTimersByTimeAsync(4 * MIN);
    reload();
    shelf = await load();
    expect(shelf.shelfPaths.get()).toEqual(["/a"]);
    await vi.advanceTimersByTimeAsync(6 * MIN - 1);
    expect(shelf.shelfPaths.get()).toEqual(["/a"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shelf.shelfPaths.get()).toEqual([]);
  });

  it("drops files whose time passed while the program was closed as soon as it loads", async () => {
    localStorage.setItem("venno.shelf", '["/a"]');
    localStorage.setItem("venno.shelf.until", String(Date.now() - 1));
    const shelf = await load();
    expect(shelf.shelfPaths.get()).toEqual([]);
    expect(stored()).toEqual({ paths: [], until: null });
  });

  // The page loads this code before the core's values reach web storage.
  it.each([
    ["held files", 10 * MIN, ["/a"]],
    ["files whose time passed", -1, []],
  ])("reads %s from web storage at the first use, not when its code loads", async (_, left, held) => {
    const shelf = await load();
    const until = Date.now() + left;
    localStorage.setItem("venno.shelf", '["/a"]');
    localStorage.setItem("venno.shelf.until", String(until));
    expect(shelf.shelfPaths.get()).toEqual(held);
    expect(shelf.shelfUntil.get()).toBe(held.length ? until : 0);
  });

  it("reads an unreadable list as empty", async () => {
    localStorage.setItem("venno.shelf", "{not json");
    localStorage.setItem("venno.shelf.until", "soon");
    const shelf = await load();
    expect(shelf.shelfPaths.get()).toEqual([]);
    expect(shelf.shelfUntil.get()).toBe(0);
  });

  it("does not let go at once when the minutes exceed what a timer can wait", async () => {
    const shelf = await load();
    shelf.holdOnShelf(["/a"], 60 * 24 * 40);
    await vi.advanceTimersByTimeAsync(30 * 24 * 60 * MIN);
    expect(shelf.shelfPaths.get()).toEqual(["/a"]);
    await vi.advanceTimersByTimeAsync(10 * 24 * 60 * MIN);
    expect(shelf.shelfPaths.get()).toEqual([]);
  });
});

describe("emptying the shelf", () => {
  it("forgets the old deadline, so files added later stay until removed", async () => {
    const shelf = await load();
    shelf.holdOnShelf(["/a", "/b"], 10);
    shelf.removeFromShelf(["/a", "/b"]);
    expect(stored()).toEqual({ paths: [], until: null });

    await vi.advanceTimersByTimeAsync(11 * MIN);
    shelf.addToShelf(["/c"]);
    await vi.advanceTimersByTimeAsync(60 * MIN);
    expect(shelf.shelfPaths.get()).toEqual(["/c"]);
  });

  it("keeps the deadline while some files remain", async () => {
    const shelf = await load();
    shelf.holdOnShelf(["/a", "/b"], 10);
    const until = shelf.shelfUntil.get();
    shelf.removeFromShelf(["/a"]);
    expect(shelf.shelfPaths.get()).toEqual(["/b"]);
    expect(shelf.shelfUntil.get()).toBe(until);
  });

  it("clears list and expiry together", async () => {
    const shelf = await load();
    shelf.holdOnShelf(["/a"], 10);
    shelf.clearShelf();
    expect(stored()).toEqual({ paths: [], until: null });
  });
});
