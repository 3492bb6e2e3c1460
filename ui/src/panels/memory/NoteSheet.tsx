// The sheet over the graph: one note read, edited, opened or deleted, or a
// new memory written. A new sheet is mounted for each note.
import { useEffect, useState } from "react";
import { errorText } from "../../ipc";
import { Confirm } from "../../registry/Confirm";
import { RichMessage } from "../../registry/RichMessage";
import { noActions } from "../../registry/types";
import {
  createMemoryNote,
  memoryDelete,
  memoryNoteId,
  memoryRead,
  memoryWrite,
  obsidianOpen,
} from "../../registry/notes";

/** The note's last path segment without its ".md". */
export function noteTitle(id: string): string {
  const last = id.split("/").pop() ?? id;
  return last.replace(/\.md$/i, "");
}

/** The text without a leading front matter block ("---" lines around it). */
export function withoutFrontMatter(text: string): string {
  const lines = text.split("\n");
  if (lines[0]?.trim() !== "---") return text;
  const end = lines.findIndex((line, i) => i > 0 && line.trim() === "---");
  return end < 0 ? text : lines.slice(end + 1).join("\n");
}

export interface NoteSheetProps {
  root: string;
  /** The note shown, or null to write a new memory. */
  id: string | null;
  onClose(): void;
  /** The vault changed: a note was saved (its id) or deleted (null). */
  onChanged(selectId: string | null): void;
}

export function NoteSheet({ root, id, onClose, onChanged }: NoteSheetProps) {
  const [text, setText] = useState<string | null>(id ? null : "");
  const [draft, setDraft] = useState("");
  const [title, setTitle] = useState("");
  const [editing, setEditing] = useState(false);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!id) return;
    let alive = true;
    memoryRead(root, id).then(
      (t) => alive && setText(t),
      (e) => alive && setError(errorText(e)),
    );
    return () => {
      alive = false;
    };
  }, [root, id]);

  const creating = id === null;
  const name = id ? noteTitle(id) : "Nuevo recuerdo";

  const save = () => {
    setError("");
    if (creating) {
      const trimmed = title.trim();
      if (!trimmed) return setError("Ponle un título");
      createMemoryNote(root, { title: trimmed, content: draft }).then(onChanged, (e) => setError(errorText(e)));
      return;
    }
    memoryWrite(root, id!, draft).then(
      () => {
        setText(draft);
        setEditing(false);
        onChanged(id);
      },
      (e) => setError(errorText(e)),
    );
  };

  const remove = () => {
    setAsking(false);
    setError("");
    memoryDelete(root, id!).then(
      () => {
        onClose();
        onChanged(null);
      },
      (e) => setError(errorText(e)),
    );
  };

  return (
    <div
      className="mem-sheet card"
      role="dialog"
      aria-label={name}
      onPointerDown={(e) => e.stopPropagation()}
      onWheel={(e) => e.stopPropagation()}
    >
      <div className="mem-sheet-title">{name}</div>
      {creating ? (
        <>
          <input
            className="field"
            placeholder="Título del recuerdo"
            aria-label="Título del recuerdo"
            autoFocus
            value={title}
            onChange={(e) => setTitle(e.currentTarget.value)}
          />
          {title ? <div className="tiny faint">Se guardará en {memoryNoteId(title)}</div> : null}
        </>
      ) : null}
      <div className="mem-sheet-body">
        {creating || editing ? (
          <textarea
            className="field mem-text"
            aria-label="Texto de la nota"
            placeholder="Escribe en Markdown. Enlaza otras notas con [[Título]] y etiqueta con #tema."
            value={draft}
            onChange={(e) => setDraft(e.currentTarget.value)}
          />
        ) : text === null ? (
          error ? null : (
            <div className="tiny faint">Cargando…</div>
          )
        ) : (
          <RichMessage text={withoutFrontMatter(text)} actions={noActions} />
        )}
      </div>
      {error ? (
        <div className="mem-error tiny" role="alert">
          {error}
        </div>
      ) : null}
      {asking ? (
        <Confirm
          question={`¿Borrar «${name}»? Se mueve a la papelera del vault (.trash).`}
          onYes={remove}
          onNo={() => setAsking(false)}
        />
      ) : null}
      <div className="mem-sheet-actions">
        {!creating && !editing ? (
          <button
            type="button"
            className="btn"
            disabled={text === null}
            onClick={() => {
              setDraft(text ?? "");
              setEditing(true);
            }}
          >
            Editar
          </button>
        ) : null}
        {creating || editing ? (
          <button type="button" className="btn primary" onClick={save}>
            Guardar
          </button>
        ) : null}
        {!creating ? (
          <>
            <button
              type="button"
              className="btn"
              onClick={() => obsidianOpen(root, id).catch((e) => setError(errorText(e)))}
            >
              Abrir en Obsidian
            </button>
            <button type="button" className="btn" onClick={() => setAsking(true)}>
              Borrar (va a .trash del vault)
            </button>
          </>
        ) : null}
        <button type="button" className="btn" onClick={onClose}>
          Cerrar
        </button>
      </div>
    </div>
  );
}
