import { describe, expect, it } from "vitest";
import { labelFor, labelsEn, labelsEs, type LabelKey } from "../../src/panels/labels";
import { formatBytes, formatDuration } from "../../src/panels/format";
import { menuGeometry, menuItems } from "../../src/island/menuItems";
import { panelById, panelOrder, panelTable } from "../../src/panels/table";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { Icon } from "../../src/panels/Icon";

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

  // The hover bar and search draw each panel by its icon's name: a name the
  // icon map lacks leaves an empty button.
  it.each([
    ["search", "search", 520, 380],
    ["music", "eighth-note", 540, 190],
    ["lyrics", "eighth-note", 460, 380],
    ["shelf", "hand", 470, 330],
    ["transfer", "arrow-left-right", 540, 440],
    ["downloads", "arrow-down-to-line", 480, 420],
    ["clipboard", "clipboard-list", 470, 400],
    ["audio", "volume-2", 430, 360],
    ["connections", "wifi", 440, 270],
    ["storage", "hard-drive", 440, 320],
    ["cloud", "cloud", 440, 300],
    ["camera", "camera", 430, 280],
    ["clock", "clock-3", 450, 330],
    ["calendar", "calendar-days", 480, 420],
    ["weather", "cloud-sun", 450, 290],
    ["tasks", "list-todo", 470, 420],
    ["ai", "bot", 580, 430],
    ["translator", "languages", 520, 380],
    ["compressor", "file-archive", 500, 430],
    ["terminal", "square-terminal", 620, 420],
    ["recorder", "video", 470, 400],
    ["monitors", "server", 490, 420],
    ["system", "activity", 430, 270],
    ["notifications", "bell", 450, 400],
    ["memory", "brain-circuit", 640, 460],
    ["plugins", "puzzle", 520, 420],
    ["settings", "settings", 640, 520],
  ])("%s shows the %s icon at %i × %i", (id, icon, w, h) => {
    expect(panelById(id)).toMatchObject({ icon, w, h });
  });

  it("has a drawable icon for every panel", () => {
    const blank = panelTable.filter(
      (p) => !renderToStaticMarkup(createElement(Icon, { name: p.icon })).includes("<svg"),
    );
    expect(blank.map((p) => `${p.id}: ${p.icon}`)).toEqual([]);
  });
});

describe("context menu", () => {
  it("stays 8 px inside the window near its right and bottom edges", () => {
    expect(menuGeometry(890, 600, 9, 900, 640)).toEqual({
      left: 900 - 214 - 8,
      top: 640 - (9 * 32 + 12) - 8,
      width: 214,
      height: 300,
    });
    expect(menuGeometry(100, 20, 4, 900, 640)).toMatchObject({ left: 100, top: 20 });
  });

  it("offers edit commands over a field and the program's items elsewhere", () => {
    const base = { overInput: false, selection: "", heldCount: 0, gamer: false, lowPower: false };
    expect(menuItems({ ...base, overInput: true, selection: "x" }).map((i) => i.label)).toEqual([
      "Cortar",
      "Copiar",
      "Pegar",
      "Seleccionar todo",
    ]);
    const items = menuItems({ ...base, selection: "hola", heldCount: 3, gamer: true, lowPower: true });
    expect(items.map((i) => i.label)).toEqual([
      "Copiar",
      "Buscar apps",
      "Venno AI",
      "Bandeja (3)",
      "Ajustes",
      "Colocar arrastrando",
      "Desactivar modo gamer",
      "Desactivar bajo consumo",
      "Ocultar la isla",
      "Salir de Venno Island",
    ]);
    expect(items.filter((i) => i.separatorAfter).map((i) => i.id)).toEqual(["copySelection", "settings", "hide"]);
    expect(
      menuItems(base)
        .map((i) => i.label)
        .slice(0, 4),
    ).toEqual(["Buscar apps", "Venno AI", "Bandeja", "Ajustes"]);
  });
});
