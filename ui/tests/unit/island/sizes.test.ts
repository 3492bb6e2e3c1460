import { describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store";
import { panelOrder } from "../../../src/panels/table";
import {
  baseBox,
  compactApplies,
  displayState,
  hoverBarLayout,
  scaledBox,
  sizeScale,
  type BoxInputs,
  type DisplayState,
  type StateInputs,
} from "../../../src/island/sizes";
import type { MediaState } from "../../../src/ipc";

function settingsWith(over: {
  size?: Partial<Settings["size"]>;
  hover?: Partial<Settings["hover"]>;
  ai?: boolean;
  clock?: boolean;
}): Settings {
  const s = structuredClone(defaultSettings) as Settings;
  Object.assign(s.size, over.size ?? {});
  Object.assign(s.hover, over.hover ?? {});
  s.ai.enabled = over.ai ?? false;
  if (over.clock) s.idle.content = "clock";
  return s;
}

function inputs(settings: Settings, over: Partial<BoxInputs> = {}): BoxInputs {
  return {
    settings,
    panelSize: null,
    activityKind: null,
    compact: false,
    placing: false,
    extras: { avatar: settings.ai.enabled, privacyInUse: false, held: false, transferActive: false },
    bar: hoverBarLayout(settings, panelOrder),
    moreOpen: false,
    gamerPills: 0,
    ...over,
  };
}

function drawn(state: DisplayState, preset: Settings["size"]["preset"], over: Partial<BoxInputs> = {}, scale = 1) {
  const s = settingsWith({ size: { preset, scale } });
  const box = scaledBox(baseBox(state, inputs(s, over)), sizeScale(s.size), 6);
  return [box.w, box.h];
}

describe("island sizes", () => {
  it.each([
    // state, preset, extra inputs, [w, h]
    ["idle", "m", {}, [126, 34]],
    ["idle", "l", {}, [141, 38]],
    ["idle", "xs", {}, [103, 28]],
    ["idle", "s", { placing: true }, [200, 31]],
    ["drop", "m", {}, [560, 128]],
    ["drop", "l", {}, [627, 143]],
    ["panel", "m", { panelSize: { w: 450, h: 400 } }, [450, 400]],
    ["panel", "l", { panelSize: { w: 640, h: 520 } }, [717, 582]],
    ["activity", "m", { activityKind: "notification" }, [390, 70]],
    ["activity", "m", { activityKind: "transfer" }, [390, 70]],
    ["activity", "m", { activityKind: "volume" }, [320, 42]],
    ["activity", "xs", { activityKind: "clipboard" }, [262, 34]],
    ["rec", "m", {}, [250, 34]],
    ["held", "m", {}, [320, 40]],
    ["compact", "l", {}, [370, 38]],
    ["gamer", "m", {}, [120, 34]],
    ["gamer", "m", { gamerPills: 2 }, [148, 34]],
    ["gamer", "m", { gamerPills: 5 }, [346, 34]],
  ] as const)("%s at preset %s %j is %j", (state, preset, over, expected) => {
    expect(drawn(state as DisplayState, preset, over as Partial<BoxInputs>)).toEqual(expected);
  });

  it("grows the hover box with the bar, the now-playing row and the open extra grid", () => {
    const s = settingsWith({});
    // Twelve default icons, all known: 12 × 40 + 28, plus the more button for 15 extra panels.
    const bar = hoverBarLayout(s, panelOrder);
    expect(bar.main).toHaveLength(12);
    expect(bar.width).toBe(12 * 40 + 28 + 22);
    expect(baseBox("hover", inputs(s))).toMatchObject({ w: 530, h: 80, r: 24 });
    // Open grid: floor((530 − 20) / 40) = 12 columns, 15 extras → 2 rows.
    expect(baseBox("hover", inputs(s, { moreOpen: true })).h).toBe(34 + 46 + 2 * 40 + 8);
    // A short bar: the idle width or 360 with music decides.
    const few = settingsWith({ hover: { icons: ["music"] } });
    const fewBar = hoverBarLayout(few, ["music"]);
    expect(fewBar.width).toBe(68);
    expect(baseBox("hover", inputs(few, { bar: fewBar })).w).toBe(126);
    expect(baseBox("hover", inputs(few, { bar: fewBar, compact: true })).w).toBe(360);
  });

  it("adds the idle extras to the resting width", () => {
    const s = settingsWith({ ai: true, clock: true });
    const box = baseBox(
      "idle",
      inputs(s, { extras: { avatar: true, privacyInUse: true, held: true, transferActive: true } }),
    );
    expect(box.w).toBe(126 + 30 + 18 + 34 + 22 + 22);
    expect(box.r).toBe(17);
    expect(baseBox("idle", inputs(settingsWith({ size: { radius: 10 } }))).r).toBe(10);
  });

  it("keeps a scaled panel inside the 900 × 640 window", () => {
    expect(drawn("panel", "custom", { panelSize: { w: 640, h: 520 } }, 1.4)).toEqual([896, 634]);
    expect(drawn("panel", "custom", { panelSize: { w: 700, h: 300 } }, 1.4)).toEqual([900, 420]);
    const notch = scaledBox({ w: 640, h: 520, r: 34 }, 1.4, 0);
    expect([notch.w, notch.h, notch.r]).toEqual([896, 640, 34 * 1.4]);
  });

  it("takes the custom factor only for the custom preset", () => {
    expect(sizeScale({ ...defaultSettings.size, preset: "custom", scale: 0.7 })).toBe(0.7);
    expect(sizeScale({ ...defaultSettings.size, preset: "l", scale: 0.7 })).toBe(1.12);
  });
});

describe("hover bar icons", () => {
  const ids15 = (panelOrder as readonly string[]).filter((id) => id !== "lyrics" && id !== "memory").slice(0, 15);

  it.each([
    [6, 12],
    [16, 10],
    [0, 15],
  ])("with icon gap %i the main row holds %i of 15 chosen icons", (iconGap, main) => {
    const s = settingsWith({ size: { iconGap }, hover: { icons: ids15 } });
    const bar = hoverBarLayout(s, panelOrder);
    expect(bar.main).toEqual(ids15.slice(0, main));
    expect(bar.extra).toEqual([...ids15.slice(main), ...panelOrder.filter((id) => !ids15.includes(id))]);
    expect(bar.extra).toHaveLength(27 - main);
  });

  it("skips unknown ids everywhere and moves hidden ones to the extra grid", () => {
    const s = settingsWith({ hover: { icons: ["music", "nope", "clock", "ai"], hidden: ["clock"] } });
    const bar = hoverBarLayout(s, ["music", "clock", "ai", "settings"]);
    expect(bar.main).toEqual(["music", "ai"]);
    expect(bar.extra).toEqual(["clock", "settings"]);
    expect(bar.width).toBe(2 * 40 + 28 + 22);
  });
});

describe("display state", () => {
  const none: StateInputs = {
    drop: false,
    panel: false,
    activity: false,
    hover: false,
    rec: false,
    held: false,
    compact: false,
    gamer: false,
    placing: false,
  };
  it.each([
    [{}, "idle"],
    [{ compact: true, held: true }, "held"],
    [{ rec: true, held: true }, "rec"],
    [{ hover: true, rec: true }, "hover"],
    [{ activity: true, hover: true }, "activity"],
    [{ panel: true, activity: true }, "panel"],
    [{ drop: true, panel: true }, "drop"],
    [{ gamer: true }, "gamer"],
    [{ gamer: true, compact: true }, "gamer"],
    [{ gamer: true, held: true }, "held"],
    [{ gamer: true, panel: true }, "panel"],
    [{ gamer: true, placing: true }, "idle"],
    [{ hover: true, placing: true }, "idle"],
    [{ hover: true, placing: true, gamer: true }, "idle"],
    [{ hover: true, placing: true, panel: true }, "panel"],
  ] as const)("%j → %s", (over, expected) => {
    expect(displayState({ ...none, ...over })).toBe(expected);
  });

  it("keeps the now-playing row for 45 s after playback stops", () => {
    const media = { available: true, title: "Song", playing: false } as MediaState;
    const stopped = 1_000_000;
    expect(compactApplies(media, stopped, stopped + 30_000)).toBe(true);
    expect(compactApplies(media, stopped, stopped + 45_000)).toBe(false);
    expect(compactApplies({ ...media, playing: true }, 0, stopped)).toBe(true);
    expect(compactApplies({ ...media, title: "", playing: true }, 0, stopped)).toBe(false);
    expect(compactApplies(null, stopped, stopped)).toBe(false);
  });
});
