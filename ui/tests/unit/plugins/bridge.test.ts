// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  handleBridgeRequest,
  permissionsText,
  pluginErrorPage,
  wrapPluginHtml,
  type BridgeContext,
} from "../../../src/panels/plugins/bridge";

const ALL = ["media.read", "notify", "storage", "clipboard.write"];

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (k: string) => (items.has(k) ? items.get(k)! : null),
    setItem: (k: string, v: string) => void items.set(k, v),
  };
}

function context(permissions: string[], over: Partial<BridgeContext> = {}, id = "demo") {
  const storage = memoryStorage();
  const notes: unknown[] = [];
  const clips: string[] = [];
  const ctx: BridgeContext = {
    plugin: { id, name: "Demo", permissions },
    storage,
    media: () => ({ title: "T", artist: "A", album: "B", playing: true }),
    notify: (n) => notes.push(n),
    clipboardWrite: async (t) => void clips.push(t),
    ...over,
  };
  return { ctx, storage, notes, clips };
}

const call = (ctx: BridgeContext, method: string, params?: unknown, id: unknown = 7) =>
  handleBridgeRequest(ctx, { venno: 1, id, method, params })!;

describe("plugin bridge", () => {
  it("answers each method only with its permission, and unknown methods never", async () => {
    const cases: [string[], string, string][] = [
      [["media.read", "notify"], "storage.set", "Permiso denegado: storage"],
      [["storage"], "media.get", "Permiso denegado: media.read"],
      [["storage"], "clipboard.write", "Permiso denegado: clipboard.write"],
      [ALL, "fs.read", "Método desconocido"],
      [ALL, "toString", "Método desconocido"],
      [ALL, "constructor", "Método desconocido"],
    ];
    for (const [permissions, method, error] of cases) {
      const { ctx, storage } = context(permissions);
      expect(await call(ctx, method, { key: "k", value: 1 }), method).toEqual({ venno: 1, id: 7, error });
      expect(storage.items.size).toBe(0);
    }
    expect(await call(context(ALL).ctx, "media.get")).toEqual({
      venno: 1,
      id: 7,
      result: { title: "T", artist: "A", album: "B", playing: true },
    });
  });

  it("ignores anything that is not a bridge request", () => {
    const { ctx } = context(ALL);
    for (const data of [
      null,
      "x",
      5,
      { venno: "1", method: "media.get" },
      { venno: 1 },
      { venno: 1, method: "" },
      { venno: 1, method: 3 },
    ])
      expect(handleBridgeRequest(ctx, data), JSON.stringify(data)).toBeNull();
  });

  it("keeps one storage object per plugin within 100,000 characters", async () => {
    const shared = memoryStorage();
    const a = context(["storage"], { storage: shared }, "a").ctx;
    const b = context(["storage"], { storage: shared }, "b").ctx;
    expect((await call(a, "storage.set", { key: "k", value: 1 })).result).toBe(true);
    expect((await call(b, "storage.set", { key: "k", value: 2 })).result).toBe(true);
    expect((await call(a, "storage.get", { key: "k" })).result).toBe(1);
    expect(JSON.parse(shared.getItem("venno.plugin.b")!)).toEqual({ k: 2 });

    // {"k":1,"big":"…"}: 16 characters around the value.
    const fits = "x".repeat(100_000 - 16);
    expect((await call(a, "storage.set", { key: "big", value: fits })).result).toBe(true);
    expect(shared.getItem("venno.plugin.a")!.length).toBe(100_000);
    const before = shared.getItem("venno.plugin.a");
    const reply = await call(a, "storage.set", { key: "big", value: fits + "x" });
    expect(reply.error).toBe("Límite de almacenamiento (100 KB)");
    expect(shared.getItem("venno.plugin.a")).toBe(before);
  });

  it("reads only the object's own keys and stores any key as its own", async () => {
    const { ctx, storage } = context(["storage"]);
    const miss = await call(ctx, "storage.get", { key: "toString" });
    // Answered, with an undefined result rather than an error.
    expect(Object.keys(miss)).toEqual(["venno", "id", "result"]);
    expect(miss.result).toBeUndefined();
    expect((await call(ctx, "storage.set", { key: "__proto__", value: { polluted: true } })).result).toBe(true);
    expect((await call(ctx, "storage.get", { key: "__proto__" })).result).toEqual({ polluted: true });
    expect(JSON.parse(storage.getItem("venno.plugin.demo")!)).toEqual(JSON.parse('{"__proto__":{"polluted":true}}'));
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect((await call(ctx, "storage.get", { key: 5 })).result).toBeUndefined();
    await call(ctx, "storage.set", { key: 5, value: "five" });
    expect((await call(ctx, "storage.get", { key: "5" })).result).toBe("five");
  });

  it("notifies under the plugin's name, titles and bodies cut to size", async () => {
    const { ctx, notes } = context(["notify"]);
    expect((await call(ctx, "notify", { body: "b".repeat(300) })).result).toBe(true);
    await call(ctx, "notify", { title: "t".repeat(90), body: 42 });
    await call(ctx, "notify");
    expect(notes).toEqual([
      { app: "Demo", title: "Demo", body: "b".repeat(200), priority: 1 },
      { app: "Demo", title: "t".repeat(80), body: "42", priority: 1 },
      { app: "Demo", title: "Demo", body: "", priority: 1 },
    ]);
  });

  it("answers failures inside a method with their text", async () => {
    const broken = context(["storage"]);
    broken.storage.setItem("venno.plugin.demo", "{broken");
    const unreadable = await call(broken.ctx, "storage.get", { key: "k" });
    expect(unreadable.error).toMatch(/JSON/);
    expect((await call(broken.ctx, "storage.set", { key: "k", value: 1 })).error).toMatch(/JSON/);
    expect(broken.storage.getItem("venno.plugin.demo")).toBe("{broken");

    const failing = context(["clipboard.write"], {
      clipboardWrite: () => Promise.reject("Command clipboard_write_text not found"),
    });
    expect(await call(failing.ctx, "clipboard.write", { text: "x" })).toEqual({
      venno: 1,
      id: 7,
      error: "Command clipboard_write_text not found",
    });
    const { ctx, clips } = context(["clipboard.write"]);
    expect((await call(ctx, "clipboard.write", { text: "y".repeat(100_001) })).result).toBe(true);
    await call(ctx, "clipboard.write");
    expect(clips.map((c) => c.length)).toEqual([100_000, 0]);
  });

  it("labels permissions and builds the frame's page", () => {
    expect(permissionsText(["media.read", "notify", "storage"])).toBe(
      "Ver la música · Enviar notificaciones · Guardar sus datos",
    );
    expect(permissionsText(["camera"])).toBe("camera");
    expect(permissionsText([])).toBe("Sin permisos");
    expect(wrapPluginHtml("<p>x</p>")).toBe(
      '<!doctype html><meta charset="utf-8"><style>:root{color-scheme:dark}body{margin:0;color:#f5f5f7;' +
        "font-family:'Segoe UI Variable Text','Segoe UI',sans-serif}</style><p>x</p>",
    );
    expect(pluginErrorPage("No such file <b>")).toBe(
      '<p style="color:#f87171;font-family:sans-serif">No such file &lt;b&gt;</p>',
    );
  });
});
