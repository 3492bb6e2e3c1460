import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { crumbs, parentFolder, placeHolds } from "../../src/filebrowser/browserPaths";
import type { FileEntry } from "../../src/ipc";
import { loadInHost, settle } from "../support/page";
import { useTestRoot } from "../support/reactRoot";

describe("picker paths", () => {
  it.each([
    ["/home/ana/Docs", ["/", "home", "ana", "Docs"], ["/", "/home", "/home/ana", "/home/ana/Docs"]],
    ["/", ["/"], ["/"]],
    ["C:\\Users\\ana", ["C:", "Users", "ana"], ["C:\\", "C:\\Users", "C:\\Users\\ana"]],
    ["C:\\", ["C:"], ["C:\\"]],
  ])("crumbs of %s", (folder, names, paths) => {
    expect(crumbs(folder).map((c) => c.name)).toEqual(names);
    expect(crumbs(folder).map((c) => c.path)).toEqual(paths);
  });

  it.each([
    ["/home", "/"],
    ["/home/ana/", "/home"],
    ["/", null],
    ["C:\\Users", "C:\\"],
    ["C:\\Users\\ana", "C:\\Users"],
    ["C:\\", null],
  ])("Subir from %s goes to %s", (folder, parent) => {
    expect(parentFolder(folder)).toBe(parent);
  });

  it("lights a folder place for what is below it and a drive only at its root", () => {
    const docs = { path: "/home/ana/Documents", icon: "documents" };
    expect(placeHolds(docs, "/home/ana/Documents")).toBe(true);
    expect(placeHolds(docs, "/home/ana/Documents/x")).toBe(true);
    expect(placeHolds(docs, "/home/ana/Documents2")).toBe(false);
    const root = { path: "/", icon: "drive" };
    expect(placeHolds(root, "/")).toBe(true);
    expect(placeHolds(root, "/home")).toBe(false);
    const media = { path: "/media/usb", icon: "drive" };
    expect(placeHolds(media, "/media/usb/")).toBe(true);
    expect(placeHolds(media, "/media/usb/x")).toBe(false);
    expect(placeHolds({ path: "D:\\", icon: "drive" }, "D:\\")).toBe(true);
  });
});

function entry(path: string, isDir = false): FileEntry {
  const name = path.split("/").pop()!;
  return { path, name, ext: "", size: 10, isDir, modified: 0, kind: isDir ? "folder" : "other" };
}

const tree: Record<string, FileEntry[]> = {
  "/home/ana": [entry("/home/ana/sub", true), entry("/home/ana/a.txt"), entry("/home/ana/b.txt")],
  "/home/ana/sub": [entry("/home/ana/sub/c.txt")],
  "/big": Array.from({ length: 2000 }, (_, i) => entry(`/big/f${String(i).padStart(4, "0")}`)),
};

describe("FileBrowser", () => {
  const page = useTestRoot({ freshPage: true });

  async function mount(props: Record<string, unknown> = {}) {
    const { fake } = await loadInHost();
    fake.handlers.fs_places = () => [
      { name: "Escritorio", path: "/home/ana", icon: "desktop" },
      { name: "/", path: "/", icon: "drive" },
    ];
    fake.handlers.fs_list = (args) => {
      const list = tree[args.path as string];
      if (!list) throw "No se puede abrir la carpeta: No such file or directory (os error 2)";
      return list;
    };
    fake.handlers.file_thumb = () => null;
    const { FileBrowser } = await import("../../src/filebrowser");
    const onPick = vi.fn();
    const onCancel = vi.fn();
    await act(async () => {
      page.root().render(createElement(FileBrowser, { onPick, onCancel, ...props }));
      await settle();
    });
    await act(settle);
    return { fake, onPick, onCancel };
  }

  const container = () => page.container();
  const row = (path: string) => container().querySelector(`[data-path="${path}"]`) as HTMLElement;
  const button = (text: string) =>
    [...container().querySelectorAll("button")].find((b) => b.textContent?.includes(text)) as HTMLButtonElement;
  const click = async (el: Element, detail = 1) => {
    await act(async () => {
      el.dispatchEvent(new MouseEvent(detail === 2 ? "dblclick" : "click", { bubbles: true }));
      await settle();
    });
    await act(settle);
  };

  it("lists the first place, keeps the selection across folders and remembers the folder", async () => {
    const { onPick, fake } = await mount();
    expect(fake.callsOf("fs_list")[0].args).toEqual({ path: "/home/ana" });
    expect(container().querySelector(".fb-place.on")?.textContent).toBe("Escritorio");
    await click(row("/home/ana/a.txt"));
    await click(row("/home/ana/b.txt"));
    await click(row("/home/ana/sub"));
    expect(localStorage.getItem("venno.fb.last")).toBe("/home/ana/sub");
    await click(row("/home/ana/sub/c.txt"));
    expect(container().textContent).toContain("3 seleccionados");
    await click(button("Añadir (3)"));
    expect(onPick).toHaveBeenCalledWith(["/home/ana/a.txt", "/home/ana/b.txt", "/home/ana/sub/c.txt"]);
  });

  it("replaces the selection when only one may be chosen, and Subir climbs", async () => {
    const { onPick } = await mount({ multiple: false });
    await click(row("/home/ana/a.txt"));
    await click(row("/home/ana/b.txt"));
    expect(container().textContent).toContain("1 seleccionado");
    await click(button("Añadir (1)"));
    expect(onPick).toHaveBeenCalledWith(["/home/ana/b.txt"]);
    await click(button("Subir"));
    expect(container().textContent).toContain("No se puede abrir la carpeta");
    expect([...container().querySelectorAll(".fb-crumb")].map((c) => c.textContent)).toEqual(["/", "home"]);
  });

  it("in folder mode selects with one click, opens with two and uses the folder shown", async () => {
    const { onPick } = await mount({ folders: true });
    expect(row("/home/ana/a.txt")).toBeNull();
    await click(row("/home/ana/sub"));
    expect(row("/home/ana/sub").className).toContain("on");
    await click(row("/home/ana/sub"), 2);
    expect(container().textContent).toContain("Carpeta vacía");
    await click(button("Usar esta carpeta"));
    expect(onPick).toHaveBeenCalledWith(["/home/ana/sub"]);
  });

  it("shows at most 300 rows and filters by name in any case", async () => {
    localStorage.setItem("venno.fb.last", "/big");
    await mount();
    expect(container().querySelectorAll(".fb-row")).toHaveLength(300);
    const filter = container().querySelector(".fb-filter") as HTMLInputElement;
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(filter, "F199");
      filter.dispatchEvent(new Event("input", { bubbles: true }));
      await settle();
    });
    expect([...container().querySelectorAll(".fb-name")].map((n) => n.textContent)).toEqual(
      Array.from({ length: 10 }, (_, i) => `f199${i}`),
    );
  });
});
