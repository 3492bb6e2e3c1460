// The pill while files are held: the first file, how long they stay, and a
// drag that hands them all to the system.
import { ArrowLeftRight, X } from "lucide-react";
import { m } from "motion/react";
import { useEffect, useState } from "react";
import type { FileEntry } from "../../ipc";
import { filesApi } from "../../ipc/files";
import { baseName } from "../../paths";
import { useObservable } from "../../lib/observable";
import { watchDrag } from "./dragWatch";
import { FileThumb } from "./FileThumb";
import { clearShelf, minutesLeft, shelfPaths, shelfUntil, transferQueue } from "./shelfStore";
import "./shelf.css";

export interface HeldFilesPillProps {
  /** Opens a panel by id. */
  open(id: string): void;
}

export function HeldFilesPill({ open }: HeldFilesPillProps) {
  const paths = useObservable(shelfPaths);
  const until = useObservable(shelfUntil);
  const [info, setInfo] = useState<FileEntry[] | null>(null);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    let live = true;
    setInfo(null);
    filesApi.info(paths).then(
      (entries) => {
        if (live && Array.isArray(entries)) setInfo(entries);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [paths]);

  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 15_000);
    return () => clearInterval(id);
  }, []);

  if (paths.length === 0) return null;
  const first = paths[0];
  const entry = info?.find((e) => e.path === first);
  const name = entry?.name ?? (info ? baseName(first) : "…");
  const others = paths.length - 1;

  const press = (e: React.PointerEvent) =>
    watchDrag(e, 4, () => {
      filesApi.dragOut(shelfPaths.get()).catch(() => {});
    });

  return (
    <div className="held-pill" onClick={(e) => e.stopPropagation()}>
      <m.div
        className="held-thumb"
        title="Arrástralo a cualquier sitio"
        initial={{ scale: 0.3, rotate: -20, opacity: 0 }}
        animate={{ scale: 1, rotate: 0, opacity: 1 }}
        whileHover={{ scale: 1.08, rotate: -3 }}
        whileTap={{ scale: 0.9 }}
        transition={{ type: "spring", stiffness: 420, damping: 18 }}
        onPointerDown={press}
      >
        <FileThumb path={first} kind={entry?.kind} size={24} />
        {paths.length > 1 ? <span className="held-count">{paths.length}</span> : null}
      </m.div>
      <div className="held-text" onPointerDown={press}>
        <div className="held-name">
          {name}
          {others > 0 ? ` +${others}` : ""}
        </div>
        <div className="held-time">
          {/* Files held without a deadline stay until removed: no countdown to show. */}
          {until > 0 ? `Arrástralo · ${minutesLeft(until, now)} min` : "Arrástralo"}
        </div>
      </div>
      <button
        type="button"
        className="held-button"
        title="Enviar al iPhone (Venno Transfer)"
        onClick={() => {
          transferQueue.paths = [...shelfPaths.get()];
          open("transfer");
        }}
      >
        <ArrowLeftRight size={14} />
      </button>
      <button type="button" className="held-button" title="Quitar de la isla" onClick={() => clearShelf()}>
        <X size={14} />
      </button>
    </div>
  );
}
