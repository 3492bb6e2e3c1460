// What the island's right-click menu offers and does, apart from its view
// (ContextMenu), which loads only once the island is on screen.
import { appApi } from "../ipc/app";
import { clipboardApi } from "../ipc/clipboard";
import { islandApi } from "../ipc/island";
import type { Settings } from "../store";
import { placingMode } from "./shellStores";

export type EditableElement = HTMLInputElement | HTMLTextAreaElement;

export interface MenuState {
  x: number;
  y: number;
  input: EditableElement | null;
  selection: string;
}

export interface MenuItem {
  id: string;
  label: string;
  shortcut?: string;
  icon: string;
  danger?: boolean;
  separatorAfter?: boolean;
}

export interface MenuContext {
  overInput: boolean;
  selection: string;
  heldCount: number;
  gamer: boolean;
  lowPower: boolean;
}

export function menuItems(c: MenuContext): MenuItem[] {
  if (c.overInput) {
    return [
      { id: "cut", label: "Cortar", shortcut: "Ctrl+X", icon: "scissors" },
      { id: "copy", label: "Copiar", shortcut: "Ctrl+C", icon: "copy" },
      { id: "paste", label: "Pegar", shortcut: "Ctrl+V", icon: "clipboard-paste" },
      { id: "selectAll", label: "Seleccionar todo", shortcut: "Ctrl+A", icon: "square-dashed-text" },
    ];
  }
  const items: MenuItem[] = [];
  if (c.selection)
    items.push({ id: "copySelection", label: "Copiar", shortcut: "Ctrl+C", icon: "copy", separatorAfter: true });
  items.push(
    { id: "search", label: "Buscar apps", icon: "search" },
    { id: "ai", label: "Venno AI", icon: "bot" },
    { id: "shelf", label: c.heldCount > 0 ? `Bandeja (${c.heldCount})` : "Bandeja", icon: "hand" },
    { id: "settings", label: "Ajustes", icon: "settings", separatorAfter: true },
    { id: "place", label: "Colocar arrastrando", icon: "move" },
    { id: "gamer", label: c.gamer ? "Desactivar modo gamer" : "Modo gamer", icon: "gamepad-2" },
    { id: "lowPower", label: c.lowPower ? "Desactivar bajo consumo" : "Modo bajo consumo", icon: "leaf" },
    { id: "hide", label: "Ocultar la isla", icon: "eye-off", separatorAfter: true },
    { id: "quit", label: "Salir de Venno Island", icon: "log-out", danger: true },
  );
  return items;
}

export interface MenuActions {
  openPanel(id: string): void;
  closePanel(): void;
  update(fn: (s: Settings) => Settings): void;
}

const ignore = () => {};

/** Carries out a chosen item for the menu that offered it. */
export function runMenuItem(item: MenuItem, menu: MenuState, act: MenuActions): void {
  const input = menu.input;
  switch (item.id) {
    case "cut":
    case "copy":
      input?.focus();
      document.execCommand(item.id);
      break;
    case "paste":
      if (!input) break;
      input.focus();
      navigator.clipboard
        .readText()
        .then((text) => {
          input.focus();
          document.execCommand("insertText", false, text);
        })
        .catch(() => document.execCommand("paste"));
      break;
    case "selectAll":
      input?.focus();
      input?.select();
      break;
    case "copySelection":
      clipboardApi.writeText(menu.selection).catch(ignore);
      break;
    case "search":
    case "ai":
    case "shelf":
    case "settings":
      act.openPanel(item.id);
      break;
    case "place":
      placingMode.set(true);
      act.closePanel();
      break;
    case "gamer":
      act.update((s) => ({ ...s, gamer: { ...s.gamer, enabled: !s.gamer.enabled } }));
      break;
    case "lowPower":
      act.update((s) => ({ ...s, performance: { ...s.performance, lowPower: !s.performance.lowPower } }));
      break;
    case "hide":
      islandApi.hide().catch(ignore);
      break;
    case "quit":
      appApi.quit().catch(ignore);
      break;
  }
}

export const MENU_WIDTH = 214;

export function menuGeometry(x: number, y: number, count: number, winW: number, winH: number) {
  const height = count * 32 + 12;
  return { left: Math.min(x, winW - MENU_WIDTH - 8), top: Math.min(y, winH - height - 8), width: MENU_WIDTH, height };
}
