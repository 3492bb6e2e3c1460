// The island's right-click menu: where it opened, what it offers, and
// everything that closes it again.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import { islandEvents } from "../ipc/island";
import { useEvent } from "../panels/hooks";
import {
  menuItems,
  runMenuItem,
  type EditableElement,
  type MenuActions,
  type MenuContext,
  type MenuItem,
  type MenuState,
} from "./menuItems";

const NOT_EDITABLE = ["checkbox", "radio", "range", "button", "submit", "file", "color"];

/** The text field under a right click, if any. */
export function editableAt(target: EventTarget | null): EditableElement | null {
  const el = target instanceof Element ? target.closest("input, textarea") : null;
  if (el instanceof HTMLTextAreaElement) return el;
  if (el instanceof HTMLInputElement && !NOT_EDITABLE.includes(el.type)) return el;
  return null;
}

export interface ContextMenuControl {
  menu: MenuState | null;
  /** The menu's element, so its box joins the hit rectangle. */
  ref: RefObject<HTMLDivElement | null>;
  items: MenuItem[];
  /** The island's right-click handler. */
  onContextMenu(e: ReactMouseEvent): void;
  choose(item: MenuItem): void;
  close(): void;
}

export function useContextMenu(
  context: Omit<MenuContext, "overInput" | "selection">,
  actions: MenuActions,
): ContextMenuControl {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setMenu(null), []);

  const onContextMenu = useCallback((e: ReactMouseEvent) => {
    e.preventDefault();
    setMenu({
      x: e.clientX,
      y: e.clientY,
      input: editableAt(e.target),
      selection: window.getSelection()?.toString() ?? "",
    });
  }, []);

  // Presses outside the island come from the core; a press inside it but off the menu closes it here.
  useEvent(islandEvents.outsideClick, close);
  useEffect(() => {
    if (!menu) return;
    const onDown = (e: PointerEvent) => {
      if (!(e.target instanceof Node && ref.current?.contains(e.target))) setMenu(null);
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [menu]);

  // The web view's own menu never shows.
  useEffect(() => {
    const suppress = (e: MouseEvent) => e.preventDefault();
    window.addEventListener("contextmenu", suppress);
    return () => window.removeEventListener("contextmenu", suppress);
  }, []);

  const items = menu ? menuItems({ ...context, overInput: menu.input !== null, selection: menu.selection }) : [];
  const choose = (item: MenuItem) => {
    const m = menu;
    setMenu(null);
    if (m) runMenuItem(item, m, actions);
  };
  return { menu, ref, items, onContextMenu, choose, close };
}
