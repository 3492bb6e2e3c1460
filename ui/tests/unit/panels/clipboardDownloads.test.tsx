import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import type { ClipItem, DownloadEntry } from "../../../src/ipc/types";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";
import { ageText, shownName } from "../../../src/panels/downloads/logic";
import { filterItems } from "../../../src/panels/clipboard/logic";

const clip = (id: number, kind: ClipItem["kind"], text: string, pinned = false): ClipItem => ({
  id,
  kind,
  text,
  thumb: kind === "image" ? "data:image/png;base64,AA==" : "",
  pinned,
  created: 1_700_000_000_000 + id,
});

const download = (name: string, over: Partial<DownloadEntry> = {}): DownloadEntry => ({
  name,
  path: "/home/ana/Descargas/" + name,
  ext: name.split(".").pop() ?? "",
  isDir: false,
  size: 2048,
  modified: Date.now(),
  inProgress: /\.(crdownload|part)$/i.test(name),
  kind: "other",
  ...over,
});

describe("downloads texts", () => {
  it("says ages in minutes, hours, then the date", () => {
    const now = Date.UTC(2026, 4, 20, 12, 0, 0);
    expect(ageText(now - 30_000, now)).toBe("ahora");
    expect(ageText(now - 90_000, now)).toBe("hace 2 min");
    expect(ageText(now - 3 * 3_600_000, now)).toBe("hace 3 h");
    const older = now - 36 * 3_600_000;
    expect(ageText(older, now)).toBe(new Date(older).toLocaleDateString("es-ES", { day: "numeric", month: "short" }));
  });

  it("shows names without the browsers' partial endings", () => {
    expect(shownName("setup.exe.crdownload")).toBe("setup.exe");
    expect(shownName("Foto.JPG.PART")).toBe("Foto.JPG");
    expect(shownName("x.partial")).toBe("x");
    expect(shownName("y.download")).toBe("y");
    expect(shownName("z.opdownload")).toBe("z.opdownload");
    expect(shownName("archive.parts")).toBe("archive.parts");
  });
});

describe("clipboard filters", () => {
  it("lets through pinned items or one kind", () => {
    const items = [clip(1, "text", "a", true), clip(2, "image", "Imagen 1×1"), clip(3, "link", "https://x")];
    expect(filterItems(items, "all")).toHaveLength(3);
    expect(filterItems(items, "pinned").map((i) => i.id)).toEqual([1]);
    expect(filterItems(items, "image").map((i) => i.id)).toEqual([2]);
    expect(filterItems(items, "code")).toEqual([]);
  });
});

describe("clipboard panel", () => {
  const page = useTestRoot({ freshPage: true });

  async function open(items: ClipItem[]) {
    const { fake } = await loadInHost();
    fake.handlers = { clipboard_list: () => items };
    const store = await import("../../../src/store");
    const { default: ClipboardPanel } = await import("../../../src/panels/clipboard/ClipboardPanel");
    await act(async () => {
      page
        .root()
        .render(
          createElement(
            store.SettingsProvider,
            null,
            createElement(ClipboardPanel, { onClose: () => {}, open: () => {} }),
          ),
        );
    });
    await advance(120);
    await act(async () => settle());
    return { fake, field: page.container().querySelector("input") as HTMLInputElement };
  }

  async function type(field: HTMLInputElement, text: string) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  }

  const rows = () => [...page.container().querySelectorAll<HTMLElement>(".clip-row")];
  const copyMark = (row: HTMLElement) => row.querySelector(".clip-copied") !== null;

  it("asks once, 120 ms after the last of five quick letters", async () => {
    const { fake, field } = await open([]);
    expect(fake.callsOf("clipboard_list").map((c) => c.args)).toEqual([{ query: "" }]);
    for (const text of ["h", "ho", "hol", "hola", "holas"]) {
      await type(field, text);
      await advance(30);
    }
    expect(fake.callsOf("clipboard_list")).toHaveLength(1);
    await advance(90);
    expect(fake.callsOf("clipboard_list").map((c) => c.args)).toEqual([{ query: "" }, { query: "holas" }]);
    // A capture reloads at once with the current text.
    await act(async () => {
      fake.emit("clipboard://changed", clip(9, "text", "nuevo"));
      await settle();
    });
    expect(fake.callsOf("clipboard_list").at(-1)!.args).toEqual({ query: "holas" });
  });

  it("hands the copy mark to a later copy; the first timer leaves it alone", async () => {
    const { fake } = await open([clip(1, "text", "uno"), clip(2, "text", "dos")]);
    await act(async () => {
      rows()[0].click();
      await settle();
    });
    expect(copyMark(rows()[0])).toBe(true);
    await advance(600);
    await act(async () => {
      rows()[1].querySelector<HTMLElement>(".clip-copy")!.click();
      await settle();
    });
    expect(copyMark(rows()[0])).toBe(false);
    expect(copyMark(rows()[1])).toBe(true);
    await advance(700); // the first copy's 1.2 s are over
    expect(copyMark(rows()[1])).toBe(true);
    await advance(600);
    expect(copyMark(rows()[1])).toBe(false);
    expect(fake.callsOf("clipboard_copy").map((c) => c.args)).toEqual([{ id: 1 }, { id: 2 }]);
  });

  it("filters the loaded items by chip, and buttons do not copy the row", async () => {
    const { fake } = await open([clip(1, "text", "uno"), clip(2, "image", "Imagen 3×2"), clip(3, "code", "a {\n}")]);
    const chip = (label: string) =>
      [...page.container().querySelectorAll<HTMLElement>(".chip")].find((c) => c.textContent === label)!;
    await act(async () => chip("Imágenes").click());
    expect(rows()).toHaveLength(1);
    expect(rows()[0].querySelector("img")).not.toBeNull();
    expect(rows()[0].textContent).toContain(" · Imagen 3×2");
    await act(async () => {
      rows()[0].querySelector<HTMLElement>(".clip-pin")!.click();
      await settle();
    });
    expect(fake.callsOf("clipboard_pin").map((c) => c.args)).toEqual([{ id: 2, pinned: true }]);
    expect(fake.callsOf("clipboard_copy")).toHaveLength(0);
  });
});

describe("downloads panel", () => {
  const page = useTestRoot({ freshPage: true });

  async function open(entries: DownloadEntry[], handlers: FakeHost["handlers"] = {}) {
    const { fake } = await loadInHost();
    fake.handlers = { downloads_list: () => entries, file_thumb: () => null, ...handlers };
    const store = await import("../../../src/store");
    const { default: DownloadsPanel } = await import("../../../src/panels/downloads/DownloadsPanel");
    const opened = vi.fn();
    await act(async () => {
      page
        .root()
        .render(
          createElement(
            store.SettingsProvider,
            null,
            createElement(DownloadsPanel, { onClose: () => {}, open: opened }),
          ),
        );
    });
    await act(async () => settle());
    return { fake, opened };
  }

  const row = () => page.container().querySelector<HTMLElement>(".dl-row")!;
  const pointer = (type: string, x: number, y: number, target: EventTarget = window) =>
    target.dispatchEvent(Object.assign(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 })));

  it("shows a growing download by its final name and reloads on progress", async () => {
    const { fake } = await open([download("setup.exe.crdownload", { size: 3 * 1024 * 1024 })]);
    expect(row().textContent).toContain("setup.exe");
    expect(row().textContent).not.toContain("crdownload");
    expect(row().textContent).toContain(" Descargando · 3.0 MB");
    expect(row().querySelectorAll("button")).toHaveLength(0);
    await act(async () => {
      fake.emit("downloads://progress", { bytes: 4, name: "setup.exe.crdownload" });
      await settle();
    });
    expect(fake.callsOf("downloads_list")).toHaveLength(2);
  });

  it("drags out after 6 px, not after 3", async () => {
    const { fake } = await open([download("informe.pdf")]);
    await act(async () => {
      pointer("pointerdown", 10, 10, row());
      pointer("pointermove", 13, 10);
      pointer("pointerup", 13, 10);
      await settle();
    });
    expect(fake.callsOf("shelf_drag_out")).toHaveLength(0);
    await act(async () => {
      pointer("pointerdown", 10, 10, row());
      pointer("pointermove", 16, 10);
      pointer("pointermove", 30, 10);
      pointer("pointerup", 30, 10);
      await settle();
    });
    expect(fake.callsOf("shelf_drag_out").map((c) => c.args)).toEqual([{ paths: ["/home/ana/Descargas/informe.pdf"] }]);
  });

  it("holds a file on the shelf and copies its path", async () => {
    const { fake } = await open([download("informe.pdf")]);
    const button = (title: string) => row().querySelector<HTMLElement>(`button[title="${title}"]`)!;
    await act(async () => {
      button("A la bandeja").click();
      await settle();
    });
    expect(page.container().textContent).toContain("En la bandeja");
    const shelf = await import("../../../src/panels/shelf");
    expect(shelf.shelfPaths.get()).toContain("/home/ana/Descargas/informe.pdf");
    await act(async () => {
      button("Copiar ruta").click();
      await settle();
    });
    expect(fake.callsOf("clipboard_write_text").map((c) => c.args)).toEqual([
      { text: "/home/ana/Descargas/informe.pdf" },
    ]);
    expect(page.container().textContent).toContain("Ruta copiada");
  });
});
