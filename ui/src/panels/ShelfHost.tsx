// The shelf panel lives with the shell rather than as a module of its own: it
// is drawn in the host's frame and takes the files dropped while it is open.
import { panelDropHandlers, pendingAiFiles, type DropHandler } from "../island/shellStores";
import { ShelfPanel } from "../shelf";
import { useLabels } from "./labels";
import { PanelFrame } from "./PanelFrame";
import type { PanelProps } from "./table";

// Module-level, so the panel's registration effect runs once per opening.
function acceptDrops(handler: DropHandler): () => void {
  return panelDropHandlers.register("shelf", handler);
}

function setPendingAiFiles(paths: string[]): void {
  pendingAiFiles.set(paths);
}

export function ShelfHost({ onClose, open }: PanelProps) {
  const label = useLabels();
  return (
    <ShelfPanel
      Frame={PanelFrame}
      label={label("shelf")}
      onClose={onClose}
      open={open}
      acceptDrops={acceptDrops}
      setPendingAiFiles={setPendingAiFiles}
    />
  );
}
