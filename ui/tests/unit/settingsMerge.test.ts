import { describe, expect, it } from "vitest";
import { defaultSettings, mergeSettings, migrateSettings, normalizeIntegers } from "../../src/store";

const merge = (stored: unknown) => mergeSettings(defaultSettings, stored);

describe("merging a stored document over the defaults", () => {
  it("gives exactly the defaults for an empty document or one that is not an object", () => {
    for (const stored of [{}, null, [], "x", 3]) expect(merge(stored)).toEqual(defaultSettings);
  });

  it("falls back key by key and drops keys the defaults lack", () => {
    const doc = merge({ position: { anchor: "left", marginTop: "8", extra: 1 }, bogus: true });
    expect(doc.position).toEqual({ anchor: "left", marginTop: 6, marginX: 24, customX: 0, monitor: 0 });
    expect(doc).not.toHaveProperty("bogus");
  });

  it.each([null, [], [1, 2], "left", 5])("uses the whole default section when it is stored as %j", (stored) => {
    expect(merge({ position: stored }).position).toEqual(defaultSettings.position);
  });

  it.each([
    [
      "a number where a boolean belongs",
      { hover: { enabled: 0 } },
      (d: typeof defaultSettings) => d.hover.enabled,
      true,
    ],
    ["a list where a text belongs", { language: ["en"] }, (d: typeof defaultSettings) => d.language, "es"],
    [
      "an object where a list belongs",
      { hover: { icons: { 0: "music" } } },
      (d: typeof defaultSettings) => d.hover.icons,
      defaultSettings.hover.icons,
    ],
    ["null where a number belongs", { size: { scale: null } }, (d: typeof defaultSettings) => d.size.scale, 1],
    ["a valid text", { language: "en" }, (d: typeof defaultSettings) => d.language, "en"],
  ])("handles %s", (_what, stored, pick, expected) => {
    expect(pick(merge(stored))).toEqual(expected);
  });

  it("takes lists whole without merging their items", () => {
    const profiles = [{ id: "p1", name: "x", apps: ["a.exe"], extra: 1 }];
    expect(merge({ profiles }).profiles).toEqual(profiles);
  });

  it("keeps a null avatar hue and takes a stored number or null for it", () => {
    expect(merge({}).ai.avatar.hue).toBeNull();
    expect(merge({ ai: { avatar: { hue: 200 } } }).ai.avatar.hue).toBe(200);
    expect(merge({ ai: { avatar: { hue: null, size: 30 } } }).ai.avatar).toEqual({
      ...defaultSettings.ai.avatar,
      size: 30,
    });
  });
});

describe("migrations", () => {
  it("puts search first in the hover row and adds transfer and downloads before settings", () => {
    const doc = migrateSettings(merge({ hover: { icons: ["music", "settings", "downloads"] } }));
    expect(doc.hover.icons).toEqual(["search", "music", "downloads", "transfer", "settings"]);
  });

  it.each(["google/gemma-3-4b-it", "google/gemma-3-12b-it"])("clears the retired NVIDIA model %s", (model) => {
    expect(migrateSettings(merge({ ai: { provider: "nvidia", model } })).ai.model).toBe("");
  });

  it("leaves the same model on another provider alone", () => {
    const doc = merge({ ai: { provider: "groq", model: "google/gemma-3-4b-it" } });
    expect(migrateSettings(doc)).toBe(doc);
  });

  it("gives Java game profiles without apps their executables and leaves the others' apps", () => {
    const doc = merge({
      profiles: [
        { id: "a", name: "Lunar Client", apps: [], titles: [] },
        { id: "b", name: "Lunar", apps: ["lunar.exe"], titles: ["x"] },
        { id: "c", name: "Work", apps: [] },
      ],
    });
    const out = migrateSettings(doc);
    expect(out.profiles.map((p) => p.apps)).toEqual([["javaw.exe", "java.exe", "minecraft.exe"], ["lunar.exe"], []]);
    expect(out.profiles.map((p) => p.titles)).toEqual([[], ["x"], []]);
  });

  it("leaves a game profile that already has apps alone when nothing else needs the fix", () => {
    const doc = merge({ profiles: [{ id: "b", name: "Lunar", apps: ["lunar.exe"], titles: [] }] });
    expect(migrateSettings(doc)).toBe(doc);
  });

  it.each([[["not an object"]], [[{ name: "x" }]], [[{ name: "x", apps: "a.exe" }]]])(
    "refuses profiles it cannot read: %j",
    (profiles) => {
      expect(() => migrateSettings(merge({ profiles }))).toThrow();
    },
  );

  it("answers the same document when nothing applies", () => {
    const doc = merge({});
    expect(migrateSettings(doc)).toBe(doc);
  });
});

describe("integer fields", () => {
  it("keeps the fields the core reads as counts whole and non-negative", () => {
    const doc = normalizeIntegers({
      ...defaultSettings,
      position: { ...defaultSettings.position, monitor: 1.6, marginTop: 7.5 },
      clipboard: { ...defaultSettings.clipboard, maxItems: 250.5 },
      transfer: { ttlMin: -3, maxMb: Number.NaN },
      profiles: [
        {
          id: "p",
          name: "n",
          enabled: true,
          apps: [],
          titles: [],
          fullscreen: "show",
          gamer: false,
          position: { ...defaultSettings.position, monitor: 0.4 },
        },
      ],
    });
    expect(doc.position).toEqual({ ...defaultSettings.position, monitor: 2, marginTop: 7.5 });
    expect(doc.clipboard.maxItems).toBe(251);
    expect(doc.transfer).toEqual({ ttlMin: 0, maxMb: 2048 });
    expect(doc.profiles[0].position.monitor).toBe(0);
  });

  it("answers the same document when every count is whole", () => {
    expect(normalizeIntegers(defaultSettings)).toBe(defaultSettings);
  });
});
