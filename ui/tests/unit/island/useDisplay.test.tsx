// The display state and box as the shell draws them, and the now-playing
// row's own timer.
import { beforeAll, describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store";
import type { MediaState } from "../../../src/ipc";
import { advance, useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";
import type { DisplayInputs } from "../../../src/island/useDisplay";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useDisplay"));

function inputs(over: Partial<DisplayInputs> = {}): DisplayInputs {
  return {
    settings: structuredClone(defaultSettings as Settings),
    layout: { anchorX: 450, align: "center", marginTop: 6, scale: 1 },
    media: null,
    lastPlaying: 0,
    dropping: false,
    panel: undefined,
    panelSizeOverride: null,
    activityKind: null,
    hoverShown: false,
    moreOpen: false,
    recording: false,
    placing: false,
    gamer: false,
    gamerPills: 0,
    extras: { avatar: false, privacyInUse: false, held: false, transferActive: false },
    ...over,
  };
}

async function mount(i: DisplayInputs) {
  const root = page.root();
  const { useDisplay } = await import("../../../src/island/useDisplay");
  return renderHook(root, useDisplay, i);
}

describe("display", () => {
  it("places the idle pill from the layout, and the notch at the top edge", async () => {
    const hook = await mount(inputs());
    expect(hook.current()).toMatchObject({
      state: "idle",
      size: { w: 126, h: 34 },
      top: 6,
      left: 450 - 63,
      notch: false,
    });
    const settings: Settings = { ...structuredClone(defaultSettings as Settings), shape: "notch" };
    await hook.rerender(inputs({ settings, layout: { anchorX: 24, align: "left", marginTop: 20, scale: 1 } }));
    expect(hook.current()).toMatchObject({ top: 0, left: 24, notch: true });
  });

  it.each([
    // [device px per CSS px, idle width setting, anchor, margin]
    [1, 127, 450, 6],
    [1.5, 127, 450, 6.5],
    [1.25, 131, 449.6, 6],
    [2, 127, 450.25, 6],
  ])("puts every edge on whole device px at %f device px per CSS px", async (scale, idleWidth, anchorX, marginTop) => {
    const settings = structuredClone(defaultSettings as Settings);
    settings.size.idleWidth = idleWidth;
    const hook = await mount(inputs({ settings, layout: { anchorX, align: "center", marginTop, scale } }));
    const { size, top, left } = hook.current();
    for (const edge of [left, left + size.w, top, top + size.h])
      expect(Math.abs(edge * scale - Math.round(edge * scale))).toBeLessThan(1e-9);
    // As near the anchor as whole device px allow.
    expect(Math.abs(left + size.w / 2 - anchorX) * scale).toBeLessThanOrEqual(0.5 + 1e-9);
    expect(Math.abs(size.w - idleWidth) * scale).toBeLessThanOrEqual(0.5 + 1e-9);
  });

  it("ends the now-playing row 45 s after playback stopped, with no new input", async () => {
    const media = { available: true, title: "Canción", playing: false } as MediaState;
    const hook = await mount(inputs({ media, lastPlaying: Date.now() }));
    expect(hook.current().state).toBe("compact");
    await advance(44_999);
    expect(hook.current().state).toBe("compact");
    await advance(1);
    expect(hook.current()).toMatchObject({ state: "idle", compact: false });
  });

  it("shows the placing pill, not the hover icons, while placing", async () => {
    const hook = await mount(inputs({ hoverShown: true, placing: true }));
    expect(hook.current()).toMatchObject({ state: "idle", size: { w: 220, h: 34 } });
  });
});
