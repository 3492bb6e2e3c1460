import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { builtin, freshPage, loadInHost, reload, settle } from "../support/page";

beforeEach(() => freshPage());
afterEach(() => freshPage());

const kvSets = (fake: { callsOf(n: string): { args: Record<string, unknown> }[] }) =>
  fake.callsOf("kv_set").map((c) => c.args);

describe("boot copy", () => {
  it("copies the core's values into web storage without sending them back", async () => {
    const { fake, ipc } = await loadInHost({ kv: { "venno.shelf": '[{"path":"/a"}]', "venno.monitors": "[]" } });
    builtin.setItem.call(localStorage, "venno.monitors", "[1]");
    await ipc.storageMirror();
    expect(localStorage.getItem("venno.shelf")).toBe('[{"path":"/a"}]');
    expect(localStorage.getItem("venno.monitors")).toBe("[]");
    expect(kvSets(fake)).toEqual([]);
  });

  it("uploads the page's keys the core has never seen, and only those with the prefix", async () => {
    builtin.setItem.call(localStorage, "venno.calendar", '[{"t":1}]');
    builtin.setItem.call(localStorage, "theme", "dark");
    const { fake, ipc } = await loadInHost({ kv: {} });
    await ipc.storageMirror();
    await settle();
    expect(kvSets(fake)).toEqual([{ key: "venno.calendar", value: '[{"t":1}]' }]);
    expect(fake.kv).toEqual({ "venno.calendar": '[{"t":1}]' });
  });

  it("leaves web storage unmirrored when the core's store cannot be read", async () => {
    builtin.setItem.call(localStorage, "venno.shelf", "mine");
    const { fake, ipc } = await loadInHost({ kv: { "venno.shelf": "core" }, fail: { kv_all: "estado bloqueado" } });
    await ipc.storageMirror();
    localStorage.setItem("venno.shelf", "later");
    expect(localStorage.getItem("venno.shelf")).toBe("later");
    expect(kvSets(fake)).toEqual([]);
  });
});

describe("later writes", () => {
  it("send every change of a prefixed local key, and nothing else", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.storageMirror();
    localStorage.setItem("theme", "dark");
    sessionStorage.setItem("venno.session", "x");
    localStorage.setItem("venno.count", 5 as unknown as string);
    localStorage.removeItem("venno.count");
    expect(kvSets(fake)).toEqual([
      { key: "venno.count", value: "5" },
      { key: "venno.count", value: null },
    ]);
    expect(sessionStorage.getItem("venno.session")).toBe("x");
  });

  it("send one removal per prefixed key before clearing", async () => {
    const { fake, ipc } = await loadInHost({ kv: { "venno.a": "1", "venno.b": "2" } });
    await ipc.storageMirror();
    builtin.setItem.call(localStorage, "other", "x");
    const heldAtSend: (string | null)[] = [];
    const send = window.__VENNO_HOST__!.invoke;
    window.__VENNO_HOST__!.invoke = (name, args) => {
      if (name === "kv_set") heldAtSend.push(localStorage.getItem(String(args?.key)));
      return send(name, args);
    };
    localStorage.clear();
    expect(kvSets(fake).sort((x, y) => String(x.key).localeCompare(String(y.key)))).toEqual([
      { key: "venno.a", value: null },
      { key: "venno.b", value: null },
    ]);
    expect(heldAtSend.sort()).toEqual(["1", "2"]);
    await settle();
    expect(localStorage.length).toBe(0);
    expect(fake.kv).toEqual({});
  });

  it("keep the page's own write when the core refuses it", async () => {
    const { ipc } = await loadInHost({ fail: { kv_set: "Almacenamiento lleno" } });
    await ipc.storageMirror();
    localStorage.setItem("venno.big", "x");
    await settle();
    expect(localStorage.getItem("venno.big")).toBe("x");
  });
});

describe("a change the core never accepted", () => {
  it("is sent again at the next boot instead of being overwritten by the older value", async () => {
    const first = await loadInHost({ kv: { "venno.notes": "old" }, fail: { kv_set: "estado bloqueado" } });
    await first.ipc.storageMirror();
    localStorage.setItem("venno.notes", "new");
    await settle();
    expect(first.fake.kv["venno.notes"]).toBe("old");

    reload();
    const second = await loadInHost({ kv: { "venno.notes": "old" } });
    await second.ipc.storageMirror();
    await settle();
    expect(localStorage.getItem("venno.notes")).toBe("new");
    expect(kvSets(second.fake)).toEqual([{ key: "venno.notes", value: "new" }]);
    expect(second.fake.kv["venno.notes"]).toBe("new");

    // Once the core has it, later boots copy from the core as usual.
    reload();
    const third = await loadInHost({ kv: { "venno.notes": "newest" } });
    await third.ipc.storageMirror();
    expect(localStorage.getItem("venno.notes")).toBe("newest");
    expect(kvSets(third.fake)).toEqual([]);
  });

  it("covers removals: a key removed on the page does not come back", async () => {
    builtin.setItem.call(localStorage, "venno.shelf", "[1]");
    const first = await loadInHost({ kv: { "venno.shelf": "[1]" }, fail: { kv_set: "estado bloqueado" } });
    await first.ipc.storageMirror();
    localStorage.removeItem("venno.shelf");
    await settle();

    reload();
    const second = await loadInHost({ kv: { "venno.shelf": "[1]" } });
    await second.ipc.storageMirror();
    await settle();
    expect(localStorage.getItem("venno.shelf")).toBeNull();
    expect(second.fake.kv).toEqual({});
  });

  it("counts only the latest send of a key", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.storageMirror();
    let refuse = true;
    fake.handlers.kv_set = (args) => {
      if (args.value === "a" && refuse) throw "estado bloqueado";
      fake.kv[String(args.key)] = String(args.value);
      return null;
    };
    localStorage.setItem("venno.k", "a"); // refused
    localStorage.setItem("venno.k", "b"); // accepted: the core is current again
    await settle();
    refuse = false;

    reload();
    const next = await loadInHost({ kv: { ...fake.kv } });
    await next.ipc.storageMirror();
    await settle();
    expect(kvSets(next.fake)).toEqual([]);
    expect(localStorage.getItem("venno.k")).toBe("b");
  });
});
