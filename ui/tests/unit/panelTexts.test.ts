import { describe, expect, it } from "vitest";
import { labelFor, labelsEn, labelsEs, type LabelKey } from "../../src/panels/labels";
import { formatBytes, formatDuration } from "../../src/panels/format";
import { menuGeometry, menuItems } from "../../src/island/ContextMenu";
import { panelById, panelOrder, panelTable } from "../../src/panels/table";

describe("labels", () => {
  it.each([
    ["camera", "Cámara y micrófono", "Camera & mic"],
    ["monitors", "Servidores y webs", "Servers & sites"],
    ["memory", "Memoria IA", "AI Memory"],
    ["offline", "Caído", "Down"],
    ["search", "Buscar…", "Search…"],
    ["transfer", "Venno Transfer", "Venno Transfer"],
    ["nothingPlaying", "Venno Music no está reproduciendo", "Venno Music is not playing"],
  ] as const)("%s is %s / %s", (key, es, en) => {
    expect(labelFor("es", key)).toBe(es);
    expect(labelFor("en", key)).toBe(en);
    expect(labelFor("fr", key)).toBe(es);
  });

  it("has an English text for every Spanish key and falls back to Spanish without one", () => {
    expect(Object.keys(labelsEn).sort()).toEqual(Object.keys(labelsEs).sort());
    const saved = labelsEn.close;
    delete labelsEn.close;
    try {
      expect(labelFor("en", "close" as LabelKey)).toBe("Cerrar");
    } finally {
      labelsEn.close = saved;
    }
  });
});

describe("formats", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [150_000, "146 KB"],
    [5 * 1024 ** 2, "5.0 MB"],
    [3 * 1024 ** 5, "3072 TB"],
  ])("%i bytes → %s", (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [0, "0:00"],
    [-5000, "0:00"],
    [59_999, "0:59"],
    [65_999, "1:05"],
    [3_600_000, "60:00"],
  ])("%i ms → %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("panel table", () => {
  it("lists only panels that exist, in display order, with their sizes", () => {
    const ids = panelTable.map((p) => p.id);
    expect(ids.every((id) => (panelOrder as readonly string[]).includes(id))).toBe(true);
    // Merges add rows to this table from many sides: each panel once.
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort((a, b) => panelOrder.indexOf(a as never) - panelOrder.indexOf(b as never))).toEqual(ids);
    expect(panelById("notifications")).toMatchObject({ w: 450, h: 400, icon: "bell", kbd: false });
    expect(panelById("nope")).toBeUndefined();
  });
});

describe("context menu", () => {
  it("stays 8 px inside the window near its right and bottom edges", () => {
    expect(menuGeometry(890, 600, 9, 900, 640)).toEqual({ left: 900 - 214 - 8, top: 640 - (9 * 32 + 12) - 8, width: 214, height: 300 });
    expect(menuGeometry(100, 20, 4, 900, 640)).toMatchObject({ left: 100, top: 20 });
  });

  it("offers edit commands over a field and the program's items elsewhere", () => {
    const base = { overInput: false, selection: "", heldCount: 0, gamer: false, lowPower: false };
    expect(menuItems({ ...base, overInput: true, selection: "x" }).map((i) => i.label)).toEqual([
      "Cortar", "Copiar", "Pegar", "Seleccionar todo",
    ]);
    const items = menuItems({ ...base, selection: "hola", heldCount: 3, gamer: true, lowPower: true });
    expect(items.map((i) => i.label)).toEqual([
      "Copiar", "Buscar apps", "Venno AI", "Bandeja (3)", "Ajustes", "Colocar arrastrando",
      "Desactivar modo gamer", "Desactivar bajo consumo", "Ocultar la isla", "Salir de Venno Island",
    ]);
    expect(items.filter((i) => i.separatorAfter).map((i) => i.id)).toEqual(["copySelection", "settings", "hide"]);
    expect(menuItems(base).map((i) => i.label).slice(0, 4)).toEqual(["Buscar apps", "Venno AI", "Bandeja", "Ajustes"]);
  });
});
