// The clipboard panel's rules, apart from the view.
import type { ClipItem } from "../../ipc";

export type ClipFilter = "all" | "pinned" | "text" | "link" | "code" | "image";

export const FILTERS: readonly [ClipFilter, string][] = [
  ["all", "Todo"],
  ["pinned", "Fijados"],
  ["text", "Texto"],
  ["link", "Enlaces"],
  ["code", "Código"],
  ["image", "Imágenes"],
];

/** The loaded items the chip lets through. */
export function filterItems(items: readonly ClipItem[], filter: ClipFilter): ClipItem[] {
  if (filter === "all") return [...items];
  if (filter === "pinned") return items.filter((i) => i.pinned);
  return items.filter((i) => i.kind === filter);
}

/** Local hour and minute, then day and short month, as the user's locale writes them. */
export function clipTime(at: number): string {
  return new Date(at).toLocaleString(undefined, { hour: "2-digit", minute: "2-digit", day: "2-digit", month: "short" });
}

export const KIND_ICONS: Record<string, string> = { text: "type", link: "link", code: "code", image: "image" };

export const SEARCH_DELAY_MS = 120;
export const COPY_MARK_MS = 1200;
