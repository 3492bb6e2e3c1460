// The shelf panel: every held file as a tile to drag out, open, select, or
// hand to the chat, the phone transfer or the compressor.
import { ArrowLeftRight, Bot, FileArchive, FolderOpen, Trash2, X } from "lucide-react";
import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { errorText, listenEvent, type FileEntry } from "../../ipc";
import { filesApi, filesEvents } from "../../ipc/files";
import { useObservable } from "../../lib/observable";
import { watchDrag } from "./dragWatch";
import { FileThumb } from "./FileThumb";
import { formatBytes } from "../format";
import { addToShelf, removeFromShelf, shelfPaths, transferQueue } from "./shelfStore";
import "./shelf.css";

/** What the panel host's frame takes. */
export interface ShelfFrameProps {
  title: ReactNode;
  /** The icon set's name for the head icon. */
  icon?: string;
  actions?: ReactNode;
  children?: ReactNode;
  onClose(): void;
}

export interface ShelfPanelProps {
  onClose(): void;
  open(id: string): void;
  /** The panel host's frame. */
  Frame: ComponentType<ShelfFrameProps>;
  /** The panel's label in the current language. */
  label?: string;
  /** Makes files dropped on the island come here while the panel is open; answers the undo. */
  acceptDrops?(handler: (paths: string[]) => void): () => void;
  /** Hands files to the chat panel to attach. */
  setPendingAiFiles?(paths: string[]): void;
}

const DEFAULT_STATUS = "Arrastra cualquier archivo fuera de la isla: escritorio, carpetas, Discord, navegador…";
const TILE_TIP = "\nArrastra para soltarlo en otro sitio · Ctrl+clic para seleccionar · doble clic para abrir";

export function ShelfPanel({
  onClose,
  open,
  Frame,
  label = "Bandeja",
  acceptDrops,
  setPendingAiFiles,
}: ShelfPanelProps) {
  const paths = useObservable(shelfPaths);
  const [entries, setEntries] = useState<FileEntry[]>([]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [status, setStatus] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    filesApi.info(paths).then(
      (found) => {
        if (!live || !Array.isArray(found)) return;
        const existing = new Set(found.map((e) => e.path));
        const order = new Map(paths.map((p, i) => [p, i]));
        setEntries(found.filter((e) => order.has(e.path)).sort((a, b) => order.get(a.path)! - order.get(b.path)!));
        const gone = paths.filter((p) => !existing.has(p));
        if (gone.length) removeFromShelf(gone);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [paths]);

  useEffect(() => acceptDrops?.(addToShelf), [acceptDrops]);

  useEffect(
    () =>
      listenEvent<boolean>(filesEvents.dragEnd, (dropped) => {
        setStatus(dropped === true ? "Archivo soltado ✓" : null);
      }),
    [],
  );

  const shown = entries.filter((e) => paths.includes(e.path));
  const chosen = selected.size
    ? shown.filter((e) => selected.has(e.path)).map((e) => e.path)
    : shown.map((e) => e.path);

  const toggle = (path: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const dragOut = (path: string) => {
    const list = selected.has(path) ? shown.filter((e) => selected.has(e.path)).map((e) => e.path) : [path];
    filesApi.dragOut(list).catch((e) => setStatus(errorText(e)));
  };

  const hand = (target: "transfer" | "compressor") => {
    transferQueue.paths = chosen;
    open(target);
  };

  const line =
    status ??
    (selected.size ? `${[...selected].filter((p) => paths.includes(p)).length} seleccionados` : DEFAULT_STATUS);

  return (
    <Frame
      title={`${label} · ${shown.length}`}
      icon="hand"
      onClose={onClose}
      actions={
        paths.length ? (
          <button
            type="button"
            className="shelf-icon-button"
            title="Vaciar bandeja"
            onClick={() => removeFromShelf(paths)}
          >
            <Trash2 size={15} />
          </button>
        ) : null
      }
    >
      {paths.length === 0 ? (
        <div className="shelf-empty">
          Suelta archivos en la mitad izquierda de la isla para guardarlos aquí.
          <br />
          Luego arrástralos a donde quieras.
        </div>
      ) : (
        <>
          <div className="shelf-grid">
            {shown.map((e) => (
              <div
                key={e.path}
                className={"shelf-tile" + (selected.has(e.path) ? " selected" : "")}
                title={e.name + TILE_TIP}
                data-path={e.path}
                onPointerDown={(ev) => watchDrag(ev, 5, () => dragOut(e.path))}
                onClick={(ev) => {
                  if (ev.ctrlKey) toggle(e.path);
                }}
                onDoubleClick={() => {
                  filesApi.open(e.path).catch((err) => setStatus(errorText(err)));
                }}
              >
                <button
                  type="button"
                  className="shelf-tile-remove"
                  title="Quitar"
                  onPointerDown={(ev) => ev.stopPropagation()}
                  onClick={(ev) => {
                    ev.stopPropagation();
                    removeFromShelf([e.path]);
                  }}
                >
                  <X size={11} />
                </button>
                <FileThumb path={e.path} kind={e.kind} size={56} />
                <div className="shelf-tile-name">{e.name}</div>
                <div className="shelf-tile-size">{e.isDir ? "Carpeta" : formatBytes(e.size)}</div>
              </div>
            ))}
          </div>
          <div className="shelf-chips">
            <button
              type="button"
              className="shelf-chip"
              onClick={() => {
                setPendingAiFiles?.(chosen);
                open("ai");
              }}
            >
              <Bot size={13} /> Analizar con IA
            </button>
            <button type="button" className="shelf-chip" onClick={() => hand("transfer")}>
              <ArrowLeftRight size={13} /> Enviar al iPhone
            </button>
            <button type="button" className="shelf-chip" onClick={() => hand("compressor")}>
              <FileArchive size={13} /> Comprimir
            </button>
            <button
              type="button"
              className="shelf-chip"
              onClick={() => {
                if (chosen[0]) filesApi.reveal(chosen[0]).catch(() => {});
              }}
            >
              <FolderOpen size={13} /> Mostrar en carpeta
            </button>
          </div>
        </>
      )}
      <div className="shelf-status">{line}</div>
    </Frame>
  );
}
