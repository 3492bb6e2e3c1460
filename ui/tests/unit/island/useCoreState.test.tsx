// What the shell learns from the core: asked at start, then followed.
import { act } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store";
import type { FakeHostOptions } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useCoreState"));

const foreground = {
  exe: "game",
  name: "Game",
  fullscreen: true,
  exclusive: false,
  visible: true,
  profile: "p1",
  gamer: true,
};
const track = { available: true, title: "Clair de lune", artist: "Debussy", playing: true, cover: "" };

async function mount(
  setup?: (fake: Awaited<ReturnType<typeof loadInHost>>["fake"]) => void,
  options?: FakeHostOptions,
) {
  const root = page.root();
  const { fake } = await loadInHost(options);
  setup?.(fake);
  const { useCoreState } = await import("../../../src/island/useCoreState");
  const { islandHidden } = await import("../../../src/island/shellStores");
  const { activityQueue } = await import("../../../src/island/activities");
  const settings = structuredClone(defaultSettings as Settings);
  const hook = await renderHook(root, () => useCoreState({ openPanelId: () => null, settings: () => settings }), null);
  await act(async () => settle());
  const emit = (event: string, payload: unknown = null) => act(async () => void fake.emit(event, payload));
  return { fake, hook, emit, islandHidden, activityQueue };
}

describe("at start", () => {
  it("asks the core for what it missed and keeps the answers", async () => {
    const { fake, hook } = await mount((fake) => {
      fake.handlers.foreground_current = () => foreground;
      fake.handlers.privacy_state = () => ({ cameras: [], microphones: [], cameraInUseBy: ["Zoom"], micInUseBy: [] });
      fake.handlers.recorder_state = () => ({ status: "paused", elapsedMs: 65_000, output: "", encoder: "" });
      fake.handlers.transfer_state = () => ({ active: true });
      fake.handlers.media_state = () => track;
    });
    expect(fake.callsOf("island_reposition")).toHaveLength(1);
    const s = hook.current();
    expect(s.foreground).toEqual(foreground);
    expect(s.privacy?.cameraInUseBy).toEqual(["Zoom"]);
    expect(s.recorder).toMatchObject({ status: "paused" });
    expect(s.transfer).toEqual({ active: true });
    expect(s.media).toMatchObject({ title: "Clair de lune" });
    expect(s.lastPlaying).toBe(Date.now());
  });

  it.each([
    [
      "an idle recorder and an inactive transfer count as none",
      { recorder_state: { status: "idle", elapsedMs: 0, output: "", encoder: "" }, transfer_state: { active: false } },
    ],
    ["failed questions leave everything unknown", null],
  ])("%s", async (_what, answers) => {
    const failAll = {
      foreground_current: "x",
      privacy_state: "x",
      recorder_state: "x",
      transfer_state: "x",
      media_state: "x",
      island_reposition: "x",
    };
    const { hook } = await mount(
      (fake) => {
        for (const [name, value] of Object.entries(answers ?? {})) fake.handlers[name] = () => value;
      },
      answers ? undefined : { fail: failAll },
    );
    const s = hook.current();
    expect([s.foreground, s.privacy, s.recorder, s.transfer, s.media]).toEqual([null, null, null, null, null]);
    expect(s.layout).toEqual({ anchorX: window.innerWidth / 2, align: "center", marginTop: 6, scale: 1 });
  });
});

describe("events", () => {
  it("follows the layout, ignoring one without an anchor", async () => {
    const { hook, emit } = await mount();
    const layout = { anchorX: 24, align: "left", marginTop: 20, scale: 1 };
    await emit("island://layout", layout);
    expect(hook.current().layout).toEqual(layout);
    await emit("island://layout", { align: "right" });
    expect(hook.current().layout).toEqual(layout);
  });

  it("puts a centred layout without a place in the middle of the window", async () => {
    const { hook, emit } = await mount();
    await emit("island://layout", { anchorX: 0, align: "center", marginTop: 6, scale: 1 });
    expect(hook.current().layout.anchorX).toBe(window.innerWidth / 2);
  });

  it("drops the recorder record when the recorder goes idle", async () => {
    const { hook, emit } = await mount();
    await emit("recorder://state", { status: "recording", elapsedMs: 0, output: "", encoder: "" });
    expect(hook.current().recorder).toMatchObject({ status: "recording" });
    await emit("recorder://state", { status: "idle", elapsedMs: 0, output: "/v.mp4", encoder: "" });
    expect(hook.current().recorder).toBeNull();
  });

  it("raises a privacy activity for an app that starts using the camera", async () => {
    const { hook, emit, activityQueue } = await mount();
    await emit("privacy://state", { cameras: [], microphones: [], cameraInUseBy: ["Zoom"], micInUseBy: [] });
    expect(hook.current().privacy?.cameraInUseBy).toEqual(["Zoom"]);
    expect(activityQueue.current()).toMatchObject({ id: "privacy", data: { camera: "Zoom" } });
  });

  it("stops following the core once unmounted", async () => {
    const { fake } = await mount();
    const followed = [
      "island://layout",
      "island://foreground",
      "privacy://state",
      "media://state",
      "clipboard://changed",
    ];
    expect(followed.map((e) => fake.listenerCount(e))).toEqual([1, 1, 1, 1, 1]);
    await act(async () => page.root().unmount());
    expect(followed.map((e) => fake.listenerCount(e))).toEqual([0, 0, 0, 0, 0]);
  });
});

describe("hidden", () => {
  it("holds while the foreground rules hide the island or the window is not shown", async () => {
    const { emit, islandHidden } = await mount();
    expect(islandHidden.get()).toBe(false);
    await emit("island://foreground", { ...foreground, visible: false });
    expect(islandHidden.get()).toBe(true);
    await emit("island://foreground", foreground);
    expect(islandHidden.get()).toBe(false);

    const shown = Object.getOwnPropertyDescriptor(Document.prototype, "visibilityState")!;
    try {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
      expect(islandHidden.get()).toBe(true);
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
      Object.defineProperty(Document.prototype, "visibilityState", shown);
    }
    await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
    expect(islandHidden.get()).toBe(false);
  });
});
