// Drag to place: the drag offset while the pointer is down, and the custom
// position the release writes.
import { act, type PointerEvent as ReactPointerEvent } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/usePlaceDrag"));

const withProfile = (): Settings => ({
  ...structuredClone(defaultSettings as Settings),
  profiles: [
    {
      id: "game",
      name: "Juego",
      enabled: true,
      apps: [],
      titles: [],
      position: { ...defaultSettings.position },
      fullscreen: "show",
      gamer: false,
    },
  ],
});

/** A pointer event at a screen x; the window's left edge is 1000 px into the screen. */
function pointer(screenX: number, button = 0) {
  const captured: number[] = [];
  const e = {
    button,
    pointerId: 7,
    screenX,
    clientX: screenX - 1000,
    currentTarget: { setPointerCapture: (id: number) => captured.push(id) },
  };
  return { e: e as unknown as ReactPointerEvent<HTMLElement>, captured };
}

async function mount(placing: boolean, foregroundProfile: string | null = null) {
  const root = page.root();
  const { usePlaceDrag, placeInto } = await import("../../../src/island/usePlaceDrag");
  const { placingMode, placingProfileId } = await import("../../../src/island/shellStores");
  let settings = withProfile();
  const update = (fn: (s: Settings) => Settings) => void (settings = fn(settings));
  // A 220-px placing pill centred in a 900-px window.
  const hook = await renderHook(
    root,
    (on: boolean) => usePlaceDrag({ placing: on, left: 340, width: 220, foregroundProfile, update }),
    placing,
  );
  placingMode.set(placing);
  const run = (fn: () => void) => act(async () => fn());
  return { hook, run, settings: () => settings, placingMode, placingProfileId, placeInto };
}

describe("drag to place", () => {
  it("drags the island sideways and writes its new centre, counted from the screen's left edge", async () => {
    const { hook, run, settings, placingMode } = await mount(true);
    const down = pointer(1450);
    await run(() => hook.current().onPointerDown(down.e));
    expect(down.captured).toEqual([7]);
    await run(() => hook.current().onPointerMove(pointer(1500).e));
    expect(hook.current().offset).toBe(50);
    await run(() => hook.current().onPointerMove(pointer(1550).e));
    await run(() => hook.current().onPointerUp(pointer(1550).e));
    expect(hook.current().offset).toBe(0);
    // Window left 1000 + island left 340 + half its width 110 + the 100 px moved.
    expect(settings().position).toMatchObject({ anchor: "custom", customX: 1550 });
    expect(placingMode.get()).toBe(false);
  });

  it.each([
    ["outside placing mode", false, 0],
    ["with another button", true, 2],
  ])("ignores a press %s", async (_how, placing, button) => {
    const { hook, run, settings } = await mount(placing);
    const before = settings();
    await run(() => hook.current().onPointerDown(pointer(1450, button).e));
    await run(() => hook.current().onPointerMove(pointer(1500).e));
    await run(() => hook.current().onPointerUp(pointer(1500).e));
    expect(hook.current().offset).toBe(0);
    expect(settings()).toBe(before);
  });

  it.each([
    ["the profile the settings named", "game", null, "profile"],
    ["the foreground's profile", null, "game", "profile"],
    ["the main position when the profile is gone", "gone", null, "main"],
  ])("writes into %s", async (_what, named, foreground, where) => {
    const { hook, run, settings, placingProfileId } = await mount(true, foreground);
    placingProfileId.set(named);
    await run(() => hook.current().onPointerDown(pointer(1450).e));
    await run(() => hook.current().onPointerUp(pointer(1470).e));
    const target = where === "profile" ? settings().profiles[0].position : settings().position;
    expect(target).toMatchObject({ anchor: "custom", customX: 1470 });
    expect(placingProfileId.get()).toBeNull();
  });

  it("leaves the other places untouched", async () => {
    const { placeInto } = await mount(false);
    const s = withProfile();
    const inProfile = placeInto(s, "game", 812);
    expect(inProfile.profiles[0].position).toMatchObject({ anchor: "custom", customX: 812 });
    expect(inProfile.position).toEqual(s.position);
    const missing = placeInto(s, "gone", 300);
    expect(missing.position).toMatchObject({ anchor: "custom", customX: 300, marginTop: 6 });
    expect(missing.profiles).toEqual(s.profiles);
  });
});
