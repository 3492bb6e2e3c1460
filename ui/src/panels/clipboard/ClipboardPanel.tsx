// The clipboard history: search, kind filters, copy back, pin, delete, and the
// switch that pauses capture.
import { useState, type ReactNode } from "react";
import type { ClipItem } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { useSettings } from "../../store";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { clipTime, FILTERS, filterItems, KIND_ICONS, type ClipFilter } from "./logic";
import { useClipHistory } from "./useClipHistory";
import { useCopyMark } from "./useCopyMark";
import "./clipboard.css";

const ignore = () => {};

function ClipContent({ item }: { item: ClipItem }) {
  if (item.kind === "image" && item.thumb)
    return <img className="clip-thumb" src={item.thumb} alt="" draggable={false} />;
  if (item.kind === "code") return <pre className="clip-code mono">{item.text.slice(0, 400)}</pre>;
  return <div className={"clip-text" + (item.kind === "link" ? " clip-link" : "")}>{item.text}</div>;
}

interface RowProps {
  item: ClipItem;
  copied: boolean;
  onCopy(): void;
  onPin(): void;
  onDelete(): void;
}

function ClipRow({ item, copied, onCopy, onPin, onDelete }: RowProps) {
  const label = useLabels();
  const button = (title: string, action: () => void, child: ReactNode, className = "") => (
    <button
      type="button"
      className={"icon-btn " + className}
      title={title}
      aria-label={title}
      onClick={(e) => {
        e.stopPropagation();
        action();
      }}
    >
      {child}
    </button>
  );
  return (
    <div className="list-row clip-row" title="Clic para copiar" data-id={item.id} onClick={onCopy}>
      <Icon name={KIND_ICONS[item.kind] ?? "type"} size={15} className="clip-kind" />
      <div className="clip-body">
        <ClipContent item={item} />
        <div className="tiny faint clip-meta">
          {clipTime(item.created)}
          {item.kind === "image" ? " · " + item.text : ""}
        </div>
      </div>
      <div className="clip-actions">
        {button(
          label("copy"),
          onCopy,
          copied ? <span className="clip-copied">✓</span> : <Icon name="copy" size={14} />,
          "clip-copy",
        )}
        {button(
          label(item.pinned ? "unpin" : "pin"),
          onPin,
          <Icon name="pin" size={14} />,
          "clip-pin" + (item.pinned ? " on" : ""),
        )}
        {button(label("delete"), onDelete, <Icon name="trash-2" size={14} />, "clip-delete")}
      </div>
    </div>
  );
}

export default function ClipboardPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const paused = settings.clipboard.paused;
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<ClipFilter>("all");
  const { items, reload } = useClipHistory(query);
  const { marked, mark } = useCopyMark();

  const copy = (id: number) => clipboardApi.copy(id).then(() => mark(id), ignore);
  const after = (call: Promise<unknown>) => call.then(() => reload(), ignore);

  const shown = filterItems(items, filter);
  const pauseTitle = paused ? "Reanudar historial" : "Pausar historial";

  return (
    <PanelFrame
      title={label("clipboard")}
      icon="clipboard"
      onClose={onClose}
      bodyClass="clip-panel"
      actions={
        <>
          <button
            type="button"
            className={"icon-btn clip-pause" + (paused ? " on" : "")}
            title={pauseTitle}
            aria-label={pauseTitle}
            aria-pressed={paused}
            onClick={() => patch("clipboard", { paused: !paused })}
          >
            <Icon name={paused ? "play" : "pause"} size={15} />
          </button>
          <button
            type="button"
            className="icon-btn clip-clear"
            title="Borrar historial (mantiene fijados)"
            aria-label="Borrar historial (mantiene fijados)"
            onClick={() => void after(clipboardApi.clear(true))}
          >
            <Icon name="trash-2" size={15} />
          </button>
        </>
      }
    >
      <input
        className="field clip-search"
        autoFocus
        placeholder={label("search")}
        value={query}
        onChange={(e) => setQuery(e.currentTarget.value)}
      />
      <div className="clip-filters">
        {FILTERS.map(([id, text]) => (
          <button
            key={id}
            type="button"
            className={"chip" + (filter === id ? " on" : "")}
            onClick={() => setFilter(id)}
          >
            {text}
          </button>
        ))}
      </div>
      {paused ? <div className="small clip-paused">Historial en pausa: no se guarda nada nuevo.</div> : null}
      <div className="clip-list">
        {shown.length === 0 ? (
          <div className="empty-note">{label("empty")}</div>
        ) : (
          shown.map((item) => (
            <ClipRow
              key={item.id}
              item={item}
              copied={marked === item.id}
              onCopy={() => void copy(item.id)}
              onPin={() => void after(clipboardApi.pin(item.id, !item.pinned))}
              onDelete={() => void after(clipboardApi.delete(item.id))}
            />
          ))
        )}
      </div>
      <div className="tiny faint clip-footnote">
        Historial local · no se guardan contraseñas, códigos 2FA ni claves detectadas
      </div>
    </PanelFrame>
  );
}
