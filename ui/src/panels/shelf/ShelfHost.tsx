// The shelf panel lives with the shell rather than as a module of its own: it
// is drawn in the host's frame and takes the files dropped while it is open.
import { FileBrowser, pickerRequest } from "../../filebrowser";
import { panelDropHandlers, pendingAiFiles, type DropHandler } from "../../island/shellStores";
import { useObservable } from "../../lib/observable";
import { ShelfPanel, type ShelfFrameProps } from ".";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";

// Module-level, so the panel's registration effect runs once per opening.
function acceptDrops(handler: DropHandler): () => void {
  return panelDropHandlers.register("shelf", handler);
}

function setPendingAiFiles(paths: string[]): void {
  pendingAiFiles.set(paths);
}

// The host's frame, with a file picker over it while one is asked for.
function ShelfFrame(props: ShelfFrameProps) {
  const request = useObservable(pickerRequest);
  const done = (paths: string[] | null) => {
    if (paths) request?.onPick?.(paths);
    pickerRequest.set(null);
  };
  const overlay = request ? (
    <FileBrowser
      title={request.title}
      folders={request.folders}
      multiple={request.multiple}
      onPick={(paths) => done(paths)}
      onCancel={() => done(null)}
    />
  ) : null;
  return <PanelFrame {...props} overlay={overlay} />;
}

export function ShelfHost({ onClose, open }: PanelProps) {
  const label = useLabels();
  return (
    <ShelfPanel
      Frame={ShelfFrame}
      label={label("shelf")}
      onClose={onClose}
      open={open}
      acceptDrops={acceptDrops}
      setPendingAiFiles={setPendingAiFiles}
    />
  );
}
