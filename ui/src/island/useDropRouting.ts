// Files dragged over the island: the drop view while they hover it, then the
// shelf (left half), the chat (right half) or the open panel's own handler.
import { useCallback, useEffect, useState } from "react";
import type { DropEvent } from "../ipc";
import { islandEvents } from "../ipc/island";
import { useLatest } from "../lib/useLatest";
import { useEvent } from "../panels/hooks";
import type { PanelId } from "../panels/ids";
import { setAvatarMood } from "../avatar";
import type { DropSide } from "../pill";
import { holdOnShelf } from "../panels/shelf/shelfStore";
import { panelDropHandlers, pendingAiFiles } from "./shellStores";

export interface DropRecord {
  paths: string[];
  side: DropSide;
}

export interface DropInputs {
  /** The island's horizontal centre in window pixels right now. */
  centre(): number;
  /** The panel open right now, if any. */
  openPanelId(): PanelId | null;
  openPanel(id: string): void;
  shelfMinutes: number;
}

export interface DropRouting {
  drop: DropRecord | null;
  route(kind: DropEvent["kind"], paths: string[], x: number): void;
}

export function useDropRouting(inputs: DropInputs): DropRouting {
  const [drop, setDrop] = useState<DropRecord | null>(null);
  const now = useLatest(inputs);

  const route = useCallback(
    (kind: DropEvent["kind"], paths: string[], x: number) => {
      const { centre, openPanelId, openPanel, shelfMinutes } = now.current;
      const side: DropSide = x < centre() ? "shelf" : "ai";
      if (kind === "leave") {
        setDrop(null);
        return;
      }
      const open = openPanelId();
      const handler = open ? panelDropHandlers.get(open) : undefined;
      if (handler) {
        if (kind === "drop" && paths.length > 0) handler(paths);
        return;
      }
      if (kind === "enter") {
        setDrop({ paths, side });
        setAvatarMood("surprised", 1200);
      } else if (kind === "over") {
        setDrop((d) => (d && d.side !== side ? { ...d, side } : d));
      } else if (kind === "drop") {
        setDrop(null);
        if (paths.length === 0) return;
        if (side === "ai") {
          pendingAiFiles.set(paths);
          openPanel("ai");
        } else {
          holdOnShelf(paths, shelfMinutes);
          setAvatarMood("happy", 1300);
        }
      }
    },
    [now],
  );

  useEvent<DropEvent>(islandEvents.drop, (e) => {
    if (e) route(e.kind, e.paths ?? [], e.x);
  });

  // Files dragged from outside reach the core's drop window; one that still
  // lands on the page must not make the web view navigate to it.
  useEffect(() => {
    const keep = (e: DragEvent) => {
      if ([...(e.dataTransfer?.types ?? [])].includes("Files")) e.preventDefault();
    };
    window.addEventListener("dragover", keep);
    window.addEventListener("drop", keep);
    return () => {
      window.removeEventListener("dragover", keep);
      window.removeEventListener("drop", keep);
    };
  }, []);

  return { drop, route };
}
