// The island's own file and folder picker, drawn over a panel: places on the
// left, the folder's entries on the right, the chosen paths handed back.
import {
  ArrowUp,
  Check,
  ChevronRight,
  Download,
  File,
  FileText,
  Folder,
  HardDrive,
  Image,
  Monitor,
  Music,
  Video,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { errorText, type FileEntry, type Place } from "../ipc";
import { filesApi } from "../ipc/files";
import { FileThumb } from "../panels/shelf/FileThumb";
import { formatBytes } from "../panels/format";
import { crumbs, parentFolder, placeHolds } from "./browserPaths";
import "./filebrowser.css";

export const LAST_FOLDER_KEY = "venno.fb.last";
export const MAX_ROWS = 300;

export interface FileBrowserProps {
  title?: string;
  /** Folder mode: only folders are shown and one folder is chosen. */
  folders?: boolean;
  multiple?: boolean;
  onPick(paths: string[]): void;
  onCancel(): void;
}

const PLACE_ICONS: Record<string, LucideIcon> = {
  desktop: Monitor,
  downloads: Download,
  documents: FileText,
  pictures: Image,
  videos: Video,
  music: Music,
  drive: HardDrive,
};

const THUMB_KINDS = new Set(["image", "video", "pdf"]);

function readLast(): string {
  try {
    return localStorage.getItem(LAST_FOLDER_KEY) ?? "";
  } catch {
    return "";
  }
}

function storeLast(folder: string): void {
  try {
    localStorage.setItem(LAST_FOLDER_KEY, folder);
  } catch {
    // Storage full or refused: the picker still works.
  }
}

/** The rows shown: folders only in folder mode, then the filter, then the cap. */
export function visibleEntries(entries: FileEntry[], folders: boolean, filter: string): FileEntry[] {
  const needle = filter.toLowerCase();
  return entries
    .filter((e) => (!folders || e.isDir) && (needle === "" || e.name.toLowerCase().includes(needle)))
    .slice(0, MAX_ROWS);
}

/** The selection after a click on a selectable path. */
export function toggleSelection(selection: string[], path: string, multiple: boolean): string[] {
  if (selection.includes(path)) return selection.filter((p) => p !== path);
  return multiple ? [...selection, path] : [path];
}

export function FileBrowser({
  title = "Elegir archivos",
  folders = false,
  multiple = true,
  onPick,
  onCancel,
}: FileBrowserProps) {
  const [places, setPlaces] = useState<Place[]>([]);
  const [folder, setFolder] = useState<string>(readLast);
  const [entries, setEntries] = useState<FileEntry[] | null>(null);
  const [selection, setSelection] = useState<string[]>([]);
  const [filter, setFilter] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    filesApi.places().then(
      (list) => {
        if (!live) return;
        setPlaces(list);
        setFolder((current) => (current === "" && list.length > 0 ? list[0].path : current));
      },
      () => {
        if (live) setPlaces([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (folder === "") return;
    let live = true;
    setEntries(null);
    setError("");
    setFilter("");
    filesApi.list(folder).then(
      (list) => {
        if (!live) return;
        setEntries(list);
        storeLast(folder);
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setEntries([]);
      },
    );
    return () => {
      live = false;
    };
  }, [folder]);

  const shown = useMemo(() => visibleEntries(entries ?? [], folders, filter), [entries, folders, filter]);
  const parent = parentFolder(folder);

  const selectable = (e: FileEntry) => (folders ? e.isDir : !e.isDir);
  const onRowClick = (e: FileEntry) => {
    if (!folders && e.isDir) {
      setFolder(e.path);
      return;
    }
    if (selectable(e)) setSelection((s) => toggleSelection(s, e.path, multiple));
  };
  const onRowDoubleClick = (e: FileEntry) => {
    if (e.isDir) setFolder(e.path);
  };

  const count = selection.length;
  const footText = folders
    ? "Elige una carpeta"
    : count > 0
      ? `${count} seleccionado${count > 1 ? "s" : ""}`
      : "Toca archivos para seleccionarlos";

  return (
    <div className="fb" role="dialog" aria-label={title}>
      <div className="fb-head">
        <button
          type="button"
          className="fb-btn"
          disabled={parent === null}
          onClick={() => parent !== null && setFolder(parent)}
        >
          <ArrowUp size={13} aria-hidden /> Subir
        </button>
        <div className="fb-crumbs">
          {crumbs(folder).map((c) => (
            <button type="button" key={c.path} className="fb-crumb" onClick={() => setFolder(c.path)}>
              {c.name}
            </button>
          ))}
        </div>
        <input
          className="fb-filter"
          placeholder="Filtrar"
          aria-label="Filtrar"
          value={filter}
          onChange={(e) => setFilter(e.currentTarget.value)}
        />
        <button type="button" className="fb-btn" onClick={onCancel}>
          Cancelar
        </button>
      </div>
      <div className="fb-main">
        <div className="fb-places">
          {places.map((p) => {
            const Glyph = PLACE_ICONS[p.icon] ?? Folder;
            return (
              <button
                type="button"
                key={p.icon + p.path}
                className={"fb-place" + (placeHolds(p, folder) ? " on" : "")}
                title={p.path}
                onClick={() => setFolder(p.path)}
              >
                <Glyph size={14} aria-hidden />
                <span>{p.name}</span>
              </button>
            );
          })}
        </div>
        <div className="fb-list" role="list">
          {entries === null ? (
            <div className="fb-loading" aria-label="Cargando">
              <span />
              <span />
              <span />
            </div>
          ) : (
            <>
              {error ? <div className="fb-error">{error}</div> : null}
              {shown.length === 0 && !error ? <div className="fb-empty">Carpeta vacía</div> : null}
              {shown.map((e, i) => {
                const chosen = selection.includes(e.path);
                return (
                  <div
                    key={e.path}
                    role="listitem"
                    className={"fb-row" + (chosen ? " on" : "")}
                    style={{ animationDelay: `${Math.min(i, 14) * 12}ms` }}
                    data-path={e.path}
                    onClick={() => onRowClick(e)}
                    onDoubleClick={() => onRowDoubleClick(e)}
                  >
                    <span className="fb-icon">
                      {e.isDir ? (
                        <Folder size={18} aria-hidden />
                      ) : THUMB_KINDS.has(e.kind) ? (
                        <FileThumb path={e.path} kind={e.kind} size={30} />
                      ) : (
                        <File size={18} aria-hidden />
                      )}
                    </span>
                    <span className="fb-name">{e.name}</span>
                    {!e.isDir ? <span className="fb-size">{formatBytes(e.size)}</span> : null}
                    {selectable(e) ? (
                      <span className={"fb-check" + (chosen ? " on" : "")} role="checkbox" aria-checked={chosen}>
                        {chosen ? <Check size={11} aria-hidden /> : null}
                      </span>
                    ) : null}
                    {e.isDir && !folders ? <ChevronRight size={14} aria-hidden className="fb-arrow" /> : null}
                  </div>
                );
              })}
            </>
          )}
        </div>
      </div>
      <div className="fb-foot">
        <span className="fb-foot-text">
          <b>{title}</b> · {footText}
        </span>
        {folders ? (
          <button type="button" className="fb-primary" disabled={folder === ""} onClick={() => onPick([folder])}>
            Usar esta carpeta
          </button>
        ) : (
          <button type="button" className="fb-primary" disabled={count === 0} onClick={() => onPick(selection)}>
            {count > 0 ? `Añadir (${count})` : "Añadir"}
          </button>
        )}
      </div>
    </div>
  );
}
