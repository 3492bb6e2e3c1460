// The right-click menu: what it records, what it offers, what closes it.
import { act, type MouseEvent as ReactMouseEvent } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { loadInHost } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useContextMenu"));

const context = { heldCount: 2, gamer: false, lowPower: false };

async function mount() {
  const root = page.root();
  const { fake } = await loadInHost();
  const mod = await import("../../../src/island/useContextMenu");
  const { placingMode } = await import("../../../src/island/shellStores");
  const actions = { openPanel: vi.fn(), closePanel: vi.fn(), update: vi.fn() };
  const hook = await renderHook(root, () => mod.useContextMenu(context, actions), null);
  const rightClick = (target: EventTarget, x = 40, y = 12) =>
    act(async () => {
      hook
        .current()
        .onContextMenu({ clientX: x, clientY: y, target, preventDefault() {} } as unknown as ReactMouseEvent);
    });
  return { fake, mod, hook, actions, rightClick, placingMode };
}

function field(html: string): HTMLElement {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  page.container().appendChild(holder);
  return holder.firstElementChild as HTMLElement;
}

describe("what a right click records", () => {
  it.each([
    ['<input type="text">', true],
    ['<input type="search">', true],
    ["<textarea></textarea>", true],
    ['<input type="checkbox">', false],
    ['<input type="range">', false],
    ["<button>x</button>", false],
    ["<div><span>texto</span></div>", false],
  ])("%s is an editable field: %s", async (html, editable) => {
    const { mod } = await mount();
    const el = field(html);
    expect(mod.editableAt(el.firstElementChild ?? el) !== null).toBe(editable);
  });

  it("offers the edit commands over a field and the program's items elsewhere", async () => {
    const { hook, rightClick } = await mount();
    await rightClick(field('<input type="text">'), 300, 20);
    expect(hook.current().menu).toMatchObject({ x: 300, y: 20, selection: "" });
    expect(hook.current().items.map((i) => i.label)).toEqual(["Cortar", "Copiar", "Pegar", "Seleccionar todo"]);
    await rightClick(field("<div>isla</div>"));
    expect(hook.current().menu?.input).toBeNull();
    expect(hook.current().items.map((i) => i.label)).toContain("Bandeja (2)");
  });
});

describe("closing", () => {
  it("closes on a click outside the island and on a press off the menu, not on one inside it", async () => {
    const { fake, hook, rightClick } = await mount();
    const target = field("<div>isla</div>");
    await rightClick(target);
    const menu = document.createElement("div");
    page.container().appendChild(menu);
    hook.current().ref.current = menu as HTMLDivElement;
    await act(async () => void menu.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(hook.current().menu).not.toBeNull();
    await act(async () => void target.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(hook.current().menu).toBeNull();

    await rightClick(target);
    await act(async () => void fake.emit("island://outside-click"));
    expect(hook.current().menu).toBeNull();
  });

  it("closes when an item is chosen, then carries it out", async () => {
    const { hook, actions, rightClick, placingMode } = await mount();
    await rightClick(field("<div>isla</div>"));
    const item = (id: string) => hook.current().items.find((i) => i.id === id)!;
    await act(async () => hook.current().choose(item("settings")));
    expect(hook.current().menu).toBeNull();
    expect(actions.openPanel).toHaveBeenCalledWith("settings");

    await rightClick(field("<div>isla</div>"));
    await act(async () => hook.current().choose(item("place")));
    expect(placingMode.get()).toBe(true);
    expect(actions.closePanel).toHaveBeenCalledTimes(1);
  });

  it("keeps the web view's own menu away", async () => {
    await mount();
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    page.container().dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
  });
});
