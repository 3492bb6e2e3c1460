import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { freshPage, loadInHost, loadOutsideHost, settle, type Ipc } from "../support/page";

const taskSent = {
  id: 0,
  title: "Comprar pan",
  notes: "",
  category: "",
  priority: 1,
  due: null,
  remind: null,
  done: false,
  created: 0,
};

type Wrapper = (...args: unknown[]) => Promise<unknown>;

/** Every command wrapper of every area module. */
function wrappers(ipc: Ipc): Wrapper[] {
  return Object.entries(ipc)
    .filter(([name]) => name.endsWith("Api"))
    .flatMap(([, table]) => Object.values(table as Record<string, Wrapper>));
}

beforeEach(() => freshPage());
afterEach(() => freshPage());

describe("command wrappers", () => {
  // The names they call are checked against the core's own list in contract.test.ts.
  it.each([
    ["the input flag of setMute", (ipc: Ipc) => ipc.devicesApi.setMute(true), { muted: true, input: false }],
    ["the input flag of setVolume", (ipc: Ipc) => ipc.devicesApi.setVolume(0.5), { volume: 0.5, input: false }],
    ["the clipboard query", (ipc: Ipc) => ipc.clipboardApi.list(), { query: "" }],
    ["the application list's refresh", (ipc: Ipc) => ipc.filesApi.apps(), { refresh: false }],
    ["the thumbnail size", (ipc: Ipc) => ipc.filesApi.thumb("/a"), { path: "/a", size: 64 }],
    ["the downloads limit", (ipc: Ipc) => ipc.downloadsApi.list(), { limit: 40 }],
    [
      "the terminal's confirmation",
      (ipc: Ipc) => ipc.terminalApi.run("cmd", "dir"),
      { shell: "cmd", command: "dir", confirmed: false },
    ],
    ["a task's fields", (ipc: Ipc) => ipc.tasksApi.save({ title: "Comprar pan" }), { task: taskSent }],
  ] as [string, (ipc: Ipc) => Promise<unknown>, Record<string, unknown>][])("fill in %s", async (_what, call, args) => {
    const { fake, ipc } = await loadInHost();
    await call(ipc);
    expect(fake.calls).toHaveLength(1);
    expect(fake.calls[0].raw).toEqual(args);
  });

  it("pass optional arguments as absent so the core applies its own defaults", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.weatherApi.get("Madrid");
    await ipc.compressApi.zip(["/a", "/b"]);
    await ipc.mediaApi.control("toggle");
    expect(fake.calls.map((c) => c.args)).toEqual([{ city: "Madrid" }, { paths: ["/a", "/b"] }, { action: "toggle" }]);
  });

  it("keep a task's given fields over the defaults", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.tasksApi.save({ id: 9, title: "x", priority: 2, due: 1000, done: true });
    expect(fake.calls[0].args.task).toEqual({ ...taskSent, id: 9, title: "x", priority: 2, due: 1000, done: true });
  });

  it("resolve with the core's value and reject with its error text unchanged", async () => {
    const { fake, ipc } = await loadInHost({ fail: { weather_get: "Ciudad no encontrada" } });
    fake.handlers.media_state = () => ({ title: "Song" });
    await expect(ipc.mediaApi.state()).resolves.toEqual({ title: "Song" });
    await expect(ipc.weatherApi.get("Nowhere")).rejects.toBe("Ciudad no encontrada");
    await expect(ipc.invoke("fs_places")).resolves.toBeNull();
  });
});

describe("events", () => {
  it("hand the payload alone to the handler until unsubscribed", async () => {
    const { fake, ipc } = await loadInHost();
    const seen: unknown[] = [];
    const stop = ipc.listenEvent(ipc.islandEvents.cursor, (p) => seen.push(p));
    fake.emit("island://cursor", [10, 20]);
    fake.emit("island://hover", true);
    stop();
    fake.emit("island://cursor", [30, 40]);
    expect(seen).toEqual([[10, 20]]);
    expect(fake.listenerCount("island://cursor")).toBe(0);
    stop(); // a second call is harmless
  });

  it("drop a subscription that is cancelled before the shell finished making it", async () => {
    const { fake, ipc } = await loadInHost({ asyncListen: true });
    const seen: unknown[] = [];
    const stop = ipc.listenEvent("media://state", (p) => seen.push(p));
    stop();
    await fake.settle();
    await settle();
    expect(fake.emit("media://state", { title: "x" })).toBe(0);
    expect(seen).toEqual([]);

    const kept = ipc.listenEvent("media://state", (p) => seen.push(p));
    await fake.settle();
    await settle();
    fake.emit("media://state", { title: "y" });
    kept();
    fake.emit("media://state", { title: "z" });
    expect(seen).toEqual([{ title: "y" }]);
  });
});

describe("outside the application shell", () => {
  it("rejects every wrapper at once and never subscribes", async () => {
    const ipc = await loadOutsideHost();
    expect(ipc.inHost).toBe(false);
    const all = wrappers(ipc);
    expect(all.length).toBeGreaterThan(0);
    for (const call of all) await expect(call({}, {}, {}, {})).rejects.toBe(ipc.OUTSIDE_HOST_ERROR);
    await expect(ipc.invoke("kv_all")).rejects.toMatch(/Venno Island/);
    const stop = ipc.listenEvent("island://hover", () => {
      throw new Error("never called");
    });
    expect(typeof stop).toBe("function");
    stop();
  });

  it("leaves web storage alone", async () => {
    const setItem = Storage.prototype.setItem;
    localStorage.setItem("venno.shelf", "[]");
    const ipc = await loadOutsideHost();
    await ipc.storageMirror();
    expect(Storage.prototype.setItem).toBe(setItem);
    expect(localStorage.getItem("venno.shelf")).toBe("[]");
  });
});
