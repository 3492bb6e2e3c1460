// Files dragged over the island: the drop view's side, where a drop goes, and
// a panel that takes drops itself.
import { act } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { DropEvent } from "../../../src/ipc";
import { loadInHost } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useDropRouting"));

const CENTRE = 450;
const files = ["/home/ana/informe.pdf", "/home/ana/foto.png"];

async function mount(openPanel: string | null = null) {
  const root = page.root();
  const { fake } = await loadInHost();
  const { useDropRouting } = await import("../../../src/island/useDropRouting");
  const stores = await import("../../../src/island/shellStores");
  const { shelfPaths, shelfUntil } = await import("../../../src/panels/shelf");
  const { avatarMood } = await import("../../../src/avatar");
  const opened: string[] = [];
  const hook = await renderHook(
    root,
    () =>
      useDropRouting({
        centre: () => CENTRE,
        openPanelId: () => openPanel as never,
        openPanel: (id) => void opened.push(id),
        shelfMinutes: 3,
      }),
    null,
  );
  const send = (kind: DropEvent["kind"], x: number, paths = files) =>
    act(async () => void fake.emit("island://drop", { kind, paths, x, y: 10 }));
  return { fake, hook, send, opened, stores, shelfPaths, shelfUntil, avatarMood };
}

describe("the drop view", () => {
  it("shows the half under the pointer and surprises the avatar", async () => {
    const { hook, send, avatarMood } = await mount();
    await send("enter", CENTRE - 1);
    expect(hook.current().drop).toEqual({ paths: files, side: "shelf" });
    expect(avatarMood.get()).toBe("surprised");
    await send("over", CENTRE, []);
    expect(hook.current().drop).toEqual({ paths: files, side: "ai" });
    await send("leave", 0, []);
    expect(hook.current().drop).toBeNull();
  });

  it("is not opened by a pointer merely moving over", async () => {
    const { hook, send } = await mount();
    await send("over", 100);
    expect(hook.current().drop).toBeNull();
  });
});

describe("a drop", () => {
  it("on the left half holds the files for the chosen minutes", async () => {
    const { hook, send, opened, stores, shelfPaths, shelfUntil, avatarMood } = await mount();
    await send("enter", 100);
    await send("drop", 100);
    expect(hook.current().drop).toBeNull();
    expect(shelfPaths.get()).toEqual(files);
    expect(shelfUntil.get()).toBe(Date.now() + 3 * 60_000);
    expect(avatarMood.get()).toBe("happy");
    expect(stores.pendingAiFiles.get()).toEqual([]);
    expect(opened).toEqual([]);
  });

  it("on the right half hands the files to the chat", async () => {
    const { send, opened, stores, shelfPaths } = await mount();
    await send("enter", 700);
    await send("drop", 700);
    expect(stores.pendingAiFiles.get()).toEqual(files);
    expect(opened).toEqual(["ai"]);
    expect(shelfPaths.get()).toEqual([]);
  });

  it("without paths changes nothing", async () => {
    const { hook, send, opened, stores, shelfPaths } = await mount();
    await send("enter", 100, []);
    await send("drop", 100, []);
    expect(hook.current().drop).toBeNull();
    expect([shelfPaths.get(), stores.pendingAiFiles.get(), opened]).toEqual([[], [], []]);
  });
});

describe("a panel that takes drops", () => {
  it("gets them while registered, with no drop view, whatever the half", async () => {
    const { hook, send, stores, shelfPaths } = await mount("shelf");
    const taken = vi.fn();
    const unregister = stores.panelDropHandlers.register("shelf", taken);
    await send("enter", 100);
    await send("over", 700);
    expect(hook.current().drop).toBeNull();
    await send("drop", 700);
    expect(taken).toHaveBeenCalledExactlyOnceWith(files);
    await send("drop", 700, []);
    expect(taken).toHaveBeenCalledTimes(1);
    expect(shelfPaths.get()).toEqual([]);

    unregister();
    await send("enter", 100);
    expect(hook.current().drop).toEqual({ paths: files, side: "shelf" });
  });

  it("is looked up for the open panel only", async () => {
    const { hook, send, stores } = await mount("notifications");
    const taken = vi.fn();
    stores.panelDropHandlers.register("shelf", taken);
    await send("enter", 100);
    expect(hook.current().drop).not.toBeNull();
    await send("drop", 100);
    expect(taken).not.toHaveBeenCalled();
  });
});

it("keeps a file that lands on the page from navigating the web view", async () => {
  await mount();
  const e = new Event("drop", { cancelable: true }) as DragEvent;
  Object.defineProperty(e, "dataTransfer", { value: { types: ["Files"] } });
  window.dispatchEvent(e);
  expect(e.defaultPrevented).toBe(true);
});
