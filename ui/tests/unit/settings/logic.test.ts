import { describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store";
import {
  addToList,
  cleanTitles,
  filterOptions,
  hasMinecraftProfile,
  isChatModel,
  loadedStatus,
  minecraftProfile,
  moveIcon,
  newProfile,
  orderByProbe,
  pickerPlacement,
  probeStatus,
  transferSizeLabel,
  withLowPower,
  withPositionReset,
} from "../../../src/panels/settings/logic";

const doc = (part: Partial<Settings> = {}): Settings => ({ ...structuredClone(defaultSettings), ...part });

describe("list editor", () => {
  it.each([
    [[], "Chrome", ["chrome.exe"]],
    [["chrome.exe"], "chrome.exe", ["chrome.exe"]],
    [["chrome.exe"], "  CHROME ", ["chrome.exe"]],
    [[], "   ", []],
    [["a.exe"], "Premiere Pro.EXE", ["a.exe", "premiere pro.exe"]],
  ])("%j + %j -> %j", (list, typed, out) => {
    expect(addToList(list, typed)).toEqual(out);
  });

  it("stores window-title words without a trailing .exe", () => {
    expect(cleanTitles(addToList([], "Minecraft.EXE"))).toEqual(["minecraft"]);
  });
});

describe("picker", () => {
  const options = [{ value: "a", label: "Alpha" }, { value: "b", label: "Beta", hint: "x" }, { value: "gamma" }];

  it("filters on label and value, ignoring case, and shows at most 300", () => {
    expect(filterOptions(options, "ALP").map((o) => o.value)).toEqual(["a"]);
    expect(filterOptions(options, "b").map((o) => o.value)).toEqual(["b"]);
    expect(filterOptions(options, "mm").map((o) => o.value)).toEqual(["gamma"]);
    const many = Array.from({ length: 400 }, (_, i) => ({ value: "m" + i }));
    expect(filterOptions(many, "")).toHaveLength(300);
  });

  it("opens upwards near the bottom of its panel when there is more room above", () => {
    const panel = { top: 0, bottom: 520, left: 0, width: 640 };
    const low = pickerPlacement({ top: 470, bottom: 502, left: 300, width: 220 }, panel, true, 10);
    expect(low.up).toBe(true);
    expect(low.maxHeight).toBe(280);
    expect(low.edge).toBe(464);
    const high = pickerPlacement({ top: 60, bottom: 92, left: 300, width: 220 }, panel, true, 10);
    expect(high.up).toBe(false);
    expect(high.edge).toBe(98);
    // Little room either way: at least 90 px.
    const tight = pickerPlacement(
      { top: 20, bottom: 52, left: 0, width: 220 },
      { top: 0, bottom: 100, left: 0, width: 0 },
      false,
      3,
    );
    expect(tight.maxHeight).toBe(90);
  });
});

describe("profiles", () => {
  it("names a new profile after the foreground app, unless the desktop is in front", () => {
    const s = doc();
    const p = newProfile(s, { exe: "code.exe", name: "Visual Studio Code ".repeat(4) }, "", 1000);
    expect(p.name).toHaveLength(40);
    expect(p.apps).toEqual(["code.exe"]);
    expect(p.id).toBe("p" + (1000).toString(36));
    expect(p.position).toEqual(s.position);
    expect(p).toMatchObject({ enabled: true, titles: [], fullscreen: "show", gamer: false });

    const withOne = doc({ profiles: [p] });
    const desk = newProfile(withOne, { exe: "explorer.exe", name: "Explorer" }, "firefox.exe");
    expect(desk.name).toBe("Perfil 2");
    expect(desk.apps).toEqual(["firefox.exe"]);
    expect(newProfile(withOne, { exe: "explorer.exe", name: "" }, "").apps).toEqual([]);
  });

  it("offers the Minecraft profile only while none lists javaw.exe", () => {
    const mc = minecraftProfile(doc());
    expect(mc).toMatchObject({ name: "Minecraft", apps: ["javaw.exe", "java.exe", "minecraft.exe"], gamer: true });
    expect(hasMinecraftProfile([])).toBe(false);
    expect(hasMinecraftProfile([mc])).toBe(true);
  });
});

describe("whole-document changes", () => {
  it("low power sets reduced animations, and switching it off sets full even after off", () => {
    const on = withLowPower(doc({ animations: { level: "off" } }), true);
    expect(on.performance.lowPower).toBe(true);
    expect(on.animations.level).toBe("reduced");
    const off = withLowPower({ ...on, animations: { level: "off" } }, false);
    expect(off.animations.level).toBe("full");
  });

  it("resetting position and size also makes the island float", () => {
    const s = withPositionReset(
      doc({
        shape: "notch",
        position: { ...defaultSettings.position, marginTop: 40 },
        size: { ...defaultSettings.size, preset: "l" },
      }),
    );
    expect(s.position).toEqual(defaultSettings.position);
    expect(s.size).toEqual(defaultSettings.size);
    expect(s.shape).toBe("floating");
  });

  it("moves hover icons within bounds", () => {
    const icons = ["search", "ai", "music"];
    expect(moveIcon(icons, 0, -1)).toEqual(icons);
    expect(moveIcon(icons, 1, 1)).toEqual(["search", "music", "ai"]);
    expect(moveIcon(icons, 2, 1)).toEqual(icons);
  });

  it.each([
    [100, "100 MB"],
    [500, "500 MB"],
    [2048, "2 GB"],
    [8192, "8 GB"],
  ])("transfer size %i is %s", (mb, text) => {
    expect(transferSizeLabel(mb)).toBe(text);
  });
});

describe("models", () => {
  it("hides non-chat models and says how many", () => {
    const ids = ["a", "b", "nv-embedqa", "llama-guard", "c", "d", "rerank-x", "e", "f", "g"];
    const chat = ids.filter(isChatModel);
    expect(chat).toHaveLength(7);
    expect(loadedStatus(ids.length, chat.length)).toBe(
      "7 modelos de chat disponibles (ocultos 3 de embeddings, seguridad, visión o traducción): elige uno en el campo Modelo",
    );
    expect(loadedStatus(2, 2)).toBe("2 modelos de chat disponibles: elige uno en el campo Modelo");
  });

  it("puts working models first, fastest first, and names the fastest", () => {
    const results = [
      { model: "a", ok: false, ms: 10, error: "x" },
      { model: "b", ok: true, ms: 2500 },
      { model: "c", ok: true, ms: 900 },
    ];
    expect(orderByProbe(["a", "b", "c", "d"], results)).toEqual(["c", "b", "a", "d"]);
    expect(probeStatus(results)).toBe("2 de 3 funcionan con tu cuenta. Más rápido: c (0.9 s).");
    expect(probeStatus([{ model: "a", ok: false, ms: 0 }])).toBe(
      "0 de 1 funcionan con tu cuenta. Más rápido: — (- s).",
    );
  });
});
