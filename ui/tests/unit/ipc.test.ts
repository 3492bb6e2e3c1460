import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { freshPage, loadInHost, loadOutsideHost, settle } from "../support/page";

type Row = [wrapper: string, call: (api: any) => Promise<unknown>, command: string, args: Record<string, unknown>];

const task = { title: "Comprar pan" };
const taskSent = {
  id: 0, title: "Comprar pan", notes: "", category: "", priority: 1,
  due: null, remind: null, done: false, created: 0,
};
const rect = { x: 1, y: 2, w: 3, h: 4 };
const opt = { path: "/a.png", profile: "web", quality: 80, maxSize: 0, format: "webp" };
const rec = { target: "screen", windowTitle: "", region: [0, 0, 1, 1], fps: 30, quality: "high", format: "mp4" };
const chat = { provider: "groq", messages: [{ role: "user", content: "hola" }] };
const tr = { text: "hola", from: "es", to: "en", provider: "mymemory" };

// Every wrapper: the command it calls and the exact argument object it passes.
const apiRows: Row[] = [
  ["processStats", (a) => a.processStats(), "app_process_stats", {}],
  ["quit", (a) => a.quit(), "app_quit", {}],
  ["foreground", (a) => a.foreground(), "foreground_current", {}],
  ["reposition", (a) => a.reposition(), "island_reposition", {}],
  ["setFocusable", (a) => a.setFocusable(true), "island_set_focusable", { focusable: true }],
  ["setHitRect", (a) => a.setHitRect(rect), "island_set_hit_rect", { rect }],
  ["trackCursor", (a) => a.trackCursor(false), "island_track_cursor", { enabled: false }],
  ["watchOutside", (a) => a.watchOutside(true), "island_watch_outside", { enabled: true }],
  ["openUrl", (a) => a.openUrl("https://x.es"), "open_url", { url: "https://x.es" }],
  ["settingsGet", (a) => a.settingsGet(), "settings_get", {}],
  ["settingsSet", (a) => a.settingsSet({ a: 1 }), "settings_set", { value: { a: 1 } }],
  ["openVennoMusic", (a) => a.openVennoMusic(), "venno_music_open", {}],
  ["lyrics", (a) => a.lyrics("T", "A", "B", 200), "lyrics_get", { title: "T", artist: "A", album: "B", durationS: 200 }],
  ["mediaControl", (a) => a.mediaControl("seek", 5000), "media_control", { action: "seek", positionMs: 5000 }],
  ["mediaSessions", (a) => a.mediaSessions(), "media_sessions", {}],
  ["mediaState", (a) => a.mediaState(), "media_state", {}],
  ["weather", (a) => a.weather("Madrid", "es"), "weather_get", { city: "Madrid", lang: "es" }],
  ["setDefaultDevice", (a) => a.setDefaultDevice("sink:x"), "audio_set_default", { id: "sink:x" }],
  ["setMute", (a) => a.setMute(true), "audio_set_mute", { muted: true, input: false }],
  ["setVolume", (a) => a.setVolume(0.5, true), "audio_set_volume", { volume: 0.5, input: true }],
  ["audioState", (a) => a.audioState(), "audio_state", {}],
  ["network", (a) => a.network(), "network_state", {}],
  ["privacy", (a) => a.privacy(), "privacy_state", {}],
  ["drives", (a) => a.drives(), "storage_drives", {}],
  ["systemStats", (a) => a.systemStats(), "system_stats", {}],
  ["clipClear", (a) => a.clipClear(true), "clipboard_clear", { keepPinned: true }],
  ["clipCopy", (a) => a.clipCopy(7), "clipboard_copy", { id: 7 }],
  ["clipDelete", (a) => a.clipDelete(7), "clipboard_delete", { id: 7 }],
  ["clipImage", (a) => a.clipImage(7), "clipboard_image", { id: 7 }],
  ["clipList", (a) => a.clipList(), "clipboard_list", { query: "" }],
  ["clipPin", (a) => a.clipPin(7, false), "clipboard_pin", { id: 7, pinned: false }],
  ["clipWriteText", (a) => a.clipWriteText("x"), "clipboard_write_text", { text: "x" }],
  ["coverPalette", (a) => a.coverPalette("data:image/png;base64,AA=="), "cover_palette", { url: "data:image/png;base64,AA==" }],
  ["deleteTask", (a) => a.deleteTask(3), "tasks_delete", { id: 3 }],
  ["tasks", (a) => a.tasks(), "tasks_list", {}],
  ["saveTask", (a) => a.saveTask(task), "tasks_save", { task: taskSent }],
  ["aiChat", (a) => a.aiChat(chat), "ai_chat", { request: chat }],
  ["secretDelete", (a) => a.secretDelete("groq"), "secret_delete", { name: "groq" }],
  ["secretHas", (a) => a.secretHas("groq"), "secret_has", { name: "groq" }],
  ["secretSet", (a) => a.secretSet("groq", "k"), "secret_set", { name: "groq", value: "k" }],
  ["checkServer", (a) => a.checkServer("h", 22, "tcp"), "monitor_check_server", { host: "h", port: 22, protocol: "tcp" }],
  ["checkWebsite", (a) => a.checkWebsite("https://x.es"), "monitor_check_website", { url: "https://x.es" }],
];

const api2Rows: Row[] = [
  ["hide", (a) => a.hide(), "island_hide", {}],
  ["updateCheck", (a) => a.updateCheck("beta"), "updater_check", { channel: "beta" }],
  ["updateInstall", (a) => a.updateInstall("stable"), "updater_install", { channel: "stable" }],
  ["appIcon", (a) => a.appIcon("app"), "apps_icon", { id: "app" }],
  ["launch", (a) => a.launch("app"), "apps_launch", { id: "app" }],
  ["apps", (a) => a.apps(), "apps_list", { refresh: false }],
  ["cloud", (a) => a.cloud(), "cloud_status", {}],
  ["fileInfo", (a) => a.fileInfo(["/a"]), "file_info", { paths: ["/a"] }],
  ["fileOpen", (a) => a.fileOpen("/a"), "file_open", { path: "/a" }],
  ["fileRecycle", (a) => a.fileRecycle("/a"), "file_recycle", { path: "/a" }],
  ["fileReveal", (a) => a.fileReveal("/a"), "file_reveal", { path: "/a" }],
  ["fileThumb", (a) => a.fileThumb("/a"), "file_thumb", { path: "/a", size: 64 }],
  ["dragOut", (a) => a.dragOut(["/a"]), "shelf_drag_out", { paths: ["/a"] }],
  ["fsList", (a) => a.fsList("/home"), "fs_list", { path: "/home" }],
  ["fsPlaces", (a) => a.fsPlaces(), "fs_places", {}],
  ["runningApps", (a) => a.runningApps(), "running_apps", {}],
  ["compressCancel", (a) => a.compressCancel(), "compress_cancel", {}],
  ["optimize", (a) => a.optimize(opt), "compress_media", { request: opt }],
  ["zip", (a) => a.zip(["/a"], 6), "compress_zip", { paths: ["/a"], level: 6 }],
  ["downloadsFolder", (a) => a.downloadsFolder(), "downloads_folder", {}],
  ["downloads", (a) => a.downloads(), "downloads_list", { limit: 40 }],
  ["ffmpeg", (a) => a.ffmpeg(), "ffmpeg_available", {}],
  ["recMics", (a) => a.recMics(), "recorder_mics", {}],
  ["recPause", (a) => a.recPause(), "recorder_pause", {}],
  ["recResume", (a) => a.recResume(), "recorder_resume", {}],
  ["recStart", (a) => a.recStart(rec), "recorder_start", { options: rec }],
  ["recState", (a) => a.recState(), "recorder_state", {}],
  ["recStop", (a) => a.recStop(), "recorder_stop", {}],
  ["recWindows", (a) => a.recWindows(), "recorder_windows", {}],
  ["termComplete", (a) => a.termComplete("sh", "ec", ["echo"]), "terminal_complete", { shell: "sh", line: "ec", history: ["echo"] }],
  ["termCwd", (a) => a.termCwd(), "terminal_cwd", {}],
  ["termKill", (a) => a.termKill(), "terminal_kill", {}],
  ["termRun", (a) => a.termRun("cmd", "dir"), "terminal_run", { shell: "cmd", command: "dir", confirmed: false }],
  ["termWarm", (a) => a.termWarm(), "terminal_warm", {}],
  ["attachmentPreview", (a) => a.attachmentPreview("/a"), "ai_attachment_preview", { path: "/a" }],
  ["translate", (a) => a.translate(tr), "translate", { request: tr }],
  ["aiModels", (a) => a.aiModels("openai", "http://127.0.0.1:1"), "ai_models", { provider: "openai", baseUrl: "http://127.0.0.1:1" }],
  ["aiProbeModels", (a) => a.aiProbeModels("groq", ["m1", "m2"]), "ai_probe_models", { provider: "groq", models: ["m1", "m2"] }],
  ["voiceStart", (a) => a.voiceStart("es-ES"), "voice_start", { lang: "es-ES" }],
  ["voiceStop", (a) => a.voiceStop(), "voice_stop", {}],
  ["voiceOpenSettings", (a) => a.voiceOpenSettings("speech"), "voice_open_settings", { page: "speech" }],
  ["transferAdd", (a) => a.transferAdd(["/a"], ["t"]), "transfer_add", { paths: ["/a"], texts: ["t"] }],
  ["transferExtend", (a) => a.transferExtend(5), "transfer_extend", { minutes: 5 }],
  ["transferStart", (a) => a.transferStart(["/a"], [], 15, 2048), "transfer_start", { paths: ["/a"], texts: [], ttlMin: 15, maxMb: 2048 }],
  ["transferState", (a) => a.transferState(), "transfer_state", {}],
  ["transferStop", (a) => a.transferStop(), "transfer_stop", {}],
  ["pluginHtml", (a) => a.pluginHtml("hello-venno"), "plugin_html", { id: "hello-venno" }],
  ["plugins", (a) => a.plugins(), "plugins_list", {}],
  ["pluginsFolder", (a) => a.pluginsFolder(), "plugins_open_folder", {}],
];

beforeEach(() => freshPage());
afterEach(() => freshPage());

describe("command wrappers", () => {
  it("cover every member of api and api2 and no command twice", async () => {
    const { ipc } = await loadInHost();
    expect(apiRows.map((r) => r[0]).sort()).toEqual(Object.keys(ipc.api).sort());
    expect(api2Rows.map((r) => r[0]).sort()).toEqual(Object.keys(ipc.api2).sort());
    const commands = [...apiRows, ...api2Rows].map((r) => r[2]);
    expect(new Set(commands).size).toBe(commands.length);
  });

  it.each([...apiRows.map((r) => ["api", ...r]), ...api2Rows.map((r) => ["api2", ...r])] as [string, ...Row][])(
    "%s.%s calls its command with exactly its argument keys",
    async (table, _name, call, command, args) => {
      const { fake, ipc } = await loadInHost();
      await call(table === "api" ? ipc.api : ipc.api2);
      expect(fake.calls).toHaveLength(1);
      expect(fake.calls[0].name).toBe(command);
      expect(fake.calls[0].raw).toEqual(args);
    },
  );

  it("pass optional arguments as absent so the core applies its own defaults", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.api.weather("Madrid");
    await ipc.api2.zip(["/a", "/b"]);
    await ipc.api.mediaControl("toggle");
    expect(fake.calls.map((c) => c.args)).toEqual([{ city: "Madrid" }, { paths: ["/a", "/b"] }, { action: "toggle" }]);
  });

  it("keep a task's given fields over the defaults", async () => {
    const { fake, ipc } = await loadInHost();
    await ipc.api.saveTask({ id: 9, title: "x", priority: 2, due: 1000, done: true });
    expect(fake.calls[0].args.task).toEqual({ ...taskSent, id: 9, title: "x", priority: 2, due: 1000, done: true });
  });

  it("resolve with the core's value and reject with its error text unchanged", async () => {
    const { fake, ipc } = await loadInHost({ fail: { weather_get: "Ciudad no encontrada" } });
    fake.handlers.media_state = () => ({ title: "Song" });
    await expect(ipc.api.mediaState()).resolves.toEqual({ title: "Song" });
    await expect(ipc.api.weather("Nowhere")).rejects.toBe("Ciudad no encontrada");
    await expect(ipc.invoke("fs_places")).resolves.toBeNull();
  });
});

describe("events", () => {
  it("name the core's events", async () => {
    const { ipc } = await loadInHost();
    const names = [...Object.values(ipc.events), ...Object.values(ipc.events2), ipc.FLUSH_EVENT, ipc.DROP_EVENT, ipc.VOICE_EVENT];
    expect(new Set(names).size).toBe(27);
    for (const n of names) expect(n).toMatch(/^[a-z]+:\/\/[a-z-]+$/);
    expect(ipc.events.openPanel).toBe("island://open-panel");
    expect(ipc.events2.shelfDragEnd).toBe("shelf://drag-end");
  });

  it("hand the payload alone to the handler until unsubscribed", async () => {
    const { fake, ipc } = await loadInHost();
    const seen: unknown[] = [];
    const stop = ipc.listenEvent(ipc.events.cursor, (p) => seen.push(p));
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
    for (const [, call] of apiRows) await expect(call(ipc.api)).rejects.toBe(ipc.OUTSIDE_HOST_ERROR);
    for (const [, call] of api2Rows) await expect(call(ipc.api2)).rejects.toBe(ipc.OUTSIDE_HOST_ERROR);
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
