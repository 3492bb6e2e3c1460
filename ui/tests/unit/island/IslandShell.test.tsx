// The shell's timing and the activities it raises from core events, with fake timers.
import { act, createElement } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";

const page = useTestRoot({ freshPage: true });
// The first import of the shell is the slow part on a loaded machine; it
// happens here, under the hook's time limit, and later imports reuse it.
beforeAll(() => import("../../../src/island/IslandShell"));

async function mountShell(settings: Record<string, unknown> = {}) {
  const root = page.root();
  const { fake } = await loadInHost({ settings: { ai: { enabled: false }, ...settings } });
  const store = await import("../../../src/store");
  const { IslandShell } = await import("../../../src/island/IslandShell");
  const { activityQueue } = await import("../../../src/island/activities");
  const { notificationStore } = await import("../../../src/island/notifications");
  const s = store.createSettingsStore();
  await act(async () => {
    root.render(createElement(store.SettingsProvider, { store: s }, createElement(IslandShell)));
  });
  await act(async () => settle());
  return { fake, activityQueue, notificationStore, settings: s };
}

const state = () => page.container().querySelector(".island")?.getAttribute("data-state");

async function emit(fake: FakeHost, event: string, payload: unknown = null) {
  await act(async () => {
    fake.emit(event, payload);
  });
}

describe("hover timing", () => {
  it("shows hover after 120 ms and hides it 500 ms after the pointer left", async () => {
    const { fake } = await mountShell();
    await emit(fake, "island://hover", true);
    await advance(119);
    expect(state()).toBe("idle");
    await advance(1);
    expect(state()).toBe("hover");
    await emit(fake, "island://hover", false);
    await advance(499);
    expect(state()).toBe("hover");
    await advance(1);
    expect(state()).toBe("idle");
  });

  it("ignores a hover shorter than 120 ms", async () => {
    const { fake } = await mountShell();
    await emit(fake, "island://hover", true);
    await advance(100);
    await emit(fake, "island://hover", false);
    await advance(1000);
    expect(state()).toBe("idle");
  });

  it("never shows hover when it is turned off", async () => {
    const { fake } = await mountShell({ hover: { enabled: false } });
    await emit(fake, "island://hover", true);
    await advance(2000);
    expect(state()).toBe("idle");
  });

  it.each([
    ["the close button", true],
    ["an outside click", false],
  ])("closing a panel by %s holds hover for 4 s: %s", async (how, held) => {
    const { fake } = await mountShell();
    await emit(fake, "island://open-panel", "notifications");
    await advance(50);
    expect(state()).toBe("panel");
    await emit(fake, "island://hover", false);
    if (how === "an outside click") {
      await emit(fake, "island://outside-click");
    } else {
      await advance(1000);
      // The panel's module loads on first open.
      await act(async () => {
        await vi.dynamicImportSettled();
      });
      await advance(0);
      const close = page.container().querySelector<HTMLButtonElement>('button[aria-label="Cerrar"]');
      await act(async () => close!.click());
    }
    expect(state()).toBe(held ? "hover" : "idle");
    await advance(3999);
    expect(state()).toBe(held ? "hover" : "idle");
    await advance(1);
    expect(state()).toBe("idle");
  });
});

describe("placing", () => {
  it("keeps the placing pill under the pointer instead of the hover icons", async () => {
    const { fake } = await mountShell();
    const { placingMode } = await import("../../../src/island/shellStores");
    await act(async () => placingMode.set(true));
    await emit(fake, "island://hover", true);
    await advance(1000);
    expect(state()).toBe("idle");
    expect(page.container().querySelector(".placing-row")?.textContent).toBe("Arrastra y suelta");
    // Once placed, the pointer still resting on the island brings hover back.
    await act(async () => placingMode.set(false));
    expect(state()).toBe("hover");
  });
});

describe("now playing", () => {
  it("keeps the compact row for 45 s after a pause, then returns to idle on its own", async () => {
    const { fake } = await mountShell();
    const media = { available: true, title: "Canción", artist: "Artista", playing: true, cover: "" };
    await emit(fake, "media://state", media);
    expect(state()).toBe("compact");
    await emit(fake, "media://state", { ...media, playing: false });
    await advance(30_000);
    expect(state()).toBe("compact");
    await advance(15_000);
    expect(state()).toBe("idle");
  });
});

describe("activities from core events", () => {
  it("raises a privacy activity only for an app that newly uses the camera or microphone", async () => {
    const { fake, activityQueue } = await mountShell();
    const privacy = (cam: string[], mic: string[]) => ({
      cameras: [],
      microphones: [],
      cameraInUseBy: cam,
      micInUseBy: mic,
    });
    await emit(fake, "privacy://state", privacy(["Zoom"], []));
    expect(activityQueue.current()).toMatchObject({ id: "privacy", priority: 80, data: { camera: "Zoom", mic: null } });
    await act(async () => activityQueue.dismiss("privacy"));
    await emit(fake, "privacy://state", privacy(["Zoom"], ["Zoom", "Discord"]));
    expect(activityQueue.current()).toMatchObject({ data: { camera: null, mic: "Zoom" } });
    await act(async () => activityQueue.dismiss("privacy"));
    await emit(fake, "privacy://state", privacy(["Zoom"], ["Discord"]));
    expect(activityQueue.current()).toBeNull();
  });

  it("names downloads without their partial extension and replaces progress by completion", async () => {
    const { fake, activityQueue } = await mountShell();
    await emit(fake, "downloads://progress", { name: "video.mp4.CRDOWNLOAD", bytes: 2048 });
    expect(activityQueue.current()).toMatchObject({
      id: "dl-progress",
      kind: "download",
      priority: 45,
      data: { name: "video.mp4", bytes: 2048, progress: true },
    });
    await emit(fake, "downloads://done", { name: "video.mp4", path: "/home/ana/Descargas/video.mp4" });
    expect(activityQueue.current()).toMatchObject({ id: "dl-done", priority: 65, data: { done: true } });
    await advance(4500);
    expect(activityQueue.current()).toBeNull();
  });

  it("shows volume changes unless the audio panel is open or they may not interrupt", async () => {
    const { fake, activityQueue, settings } = await mountShell();
    await emit(fake, "audio://volume", { volume: 0.4, muted: false });
    expect(activityQueue.current()).toMatchObject({ id: "volume", kind: "volume", priority: 60 });
    await advance(1800);
    expect(activityQueue.current()).toBeNull();
    await act(async () => settings.update((d) => ({ ...d, priorities: { ...d.priorities, volumeInterrupts: false } })));
    await emit(fake, "audio://volume", { volume: 0.5, muted: false });
    expect(activityQueue.current()).toBeNull();
  });

  it("keeps clipboard news out while the clipboard panel would show it, and notifies received files", async () => {
    // Midday: the default quiet hours would hold the notice back at night.
    vi.setSystemTime(new Date(2026, 5, 1, 12, 0, 0));
    const { fake, activityQueue, notificationStore } = await mountShell();
    await emit(fake, "clipboard://changed", {
      id: 1,
      kind: "text",
      text: "hola\n  mundo",
      thumb: "",
      pinned: false,
      created: 0,
    });
    expect(activityQueue.current()).toMatchObject({ id: "clip", priority: 40, ttl: 1500, data: { kind: "text" } });
    await emit(fake, "transfer://received", {
      kind: "file",
      name: "foto.jpg",
      path: "/x/foto.jpg",
      text: "",
      size: 10,
      at: 1,
    });
    expect(notificationStore.list()[0]).toMatchObject({
      app: "Venno Transfer",
      title: "Archivo recibido",
      body: "foto.jpg",
      priority: 1,
    });
    expect(activityQueue.current()?.id).toBe("notice:" + notificationStore.list()[0].id);
    expect(state()).toBe("activity");
    await emit(fake, "transfer://received", {
      kind: "link",
      name: "",
      path: "",
      text: "https://venno.es",
      size: 0,
      at: 2,
    });
    expect(notificationStore.list()[0]).toMatchObject({ title: "Texto recibido", body: "https://venno.es" });
  });
});

describe("dropped files", () => {
  it("hands drops to the open panel's own handler and shows no drop view", async () => {
    const { fake } = await mountShell();
    const { panelDropHandlers } = await import("../../../src/island/shellStores");
    const taken: string[][] = [];
    panelDropHandlers.register("notifications", (paths) => void taken.push(paths));
    await emit(fake, "island://open-panel", "notifications");
    await emit(fake, "island://drop", { kind: "enter", paths: ["/a.txt"], x: 10, y: 5 });
    await emit(fake, "island://drop", { kind: "over", paths: [], x: 800, y: 5 });
    expect(state()).toBe("panel");
    await emit(fake, "island://drop", { kind: "drop", paths: ["/a.txt"], x: 800, y: 5 });
    expect(taken).toEqual([["/a.txt"]]);
    expect(state()).toBe("panel");
    expect(localStorage.getItem("venno.shelf")).toBeNull();
  });
});

describe("tracking switches", () => {
  it("follows the cursor for the avatar only while no panel is open", async () => {
    const { fake } = await mountShell({ ai: { enabled: true } });
    const last = (name: string) => fake.callsOf(name).at(-1)?.args;
    expect(last("island_track_cursor")).toEqual({ enabled: true });
    expect(last("island_watch_outside")).toEqual({ enabled: false, takesDrops: false });
    await emit(fake, "island://open-panel", "notifications");
    expect(last("island_track_cursor")).toEqual({ enabled: false });
    expect(last("island_watch_outside")).toEqual({ enabled: true, takesDrops: false });
  });

  it("says when the open panel takes dropped files, so a press outside waits for its release", async () => {
    const { fake } = await mountShell();
    const { panelDropHandlers } = await import("../../../src/island/shellStores");
    const last = () => fake.callsOf("island_watch_outside").at(-1)?.args;
    await emit(fake, "island://open-panel", "notifications");
    expect(last()).toEqual({ enabled: true, takesDrops: false });
    let unregister = () => {};
    await act(async () => {
      unregister = panelDropHandlers.register("notifications", () => {});
    });
    expect(last()).toEqual({ enabled: true, takesDrops: true });
    await act(async () => unregister());
    expect(last()).toEqual({ enabled: true, takesDrops: false });
  });

  it("stops following the cursor while the foreground rules hide the island", async () => {
    const { fake } = await mountShell({ ai: { enabled: true } });
    const last = () => fake.callsOf("island_track_cursor").at(-1)?.args;
    expect(last()).toEqual({ enabled: true });
    const front = { exe: "game", name: "Game", fullscreen: true, exclusive: false, profile: null, gamer: false };
    await emit(fake, "island://foreground", { ...front, visible: false });
    expect(last()).toEqual({ enabled: false });
    await emit(fake, "island://foreground", { ...front, visible: true });
    expect(last()).toEqual({ enabled: true });
  });
});
