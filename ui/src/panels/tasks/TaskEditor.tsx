// The editor of one task; its fields are local date-and-time for the times.
import { useState } from "react";
import type { Task } from "../../ipc";
import { useLabels } from "../labels";
import { fromLocalInput, toLocalInput } from "./dates";

export interface TaskEditorProps {
  task: Task;
  error: string;
  onSave(task: Task): void;
  onDelete(): void;
  onCancel(): void;
}

const PRIORITIES: [number, string][] = [
  [0, "Prioridad baja"],
  [1, "Prioridad normal"],
  [2, "Prioridad alta"],
];

export function TaskEditor({ task, error, onSave, onDelete, onCancel }: TaskEditorProps) {
  const label = useLabels();
  const [draft, setDraft] = useState(task);
  const [due, setDue] = useState(toLocalInput(task.due));
  const [remind, setRemind] = useState(toLocalInput(task.remind));
  const edit = (partial: Partial<Task>) => setDraft((d) => ({ ...d, ...partial }));

  return (
    <form
      className="task-editor"
      onSubmit={(e) => {
        e.preventDefault();
        onSave({ ...draft, due: fromLocalInput(due), remind: fromLocalInput(remind) });
      }}
    >
      <input
        className="field"
        autoFocus
        aria-label="Título"
        value={draft.title}
        onChange={(e) => edit({ title: e.currentTarget.value })}
      />
      <textarea
        className="field task-notes"
        rows={3}
        placeholder="Notas"
        value={draft.notes}
        onChange={(e) => edit({ notes: e.currentTarget.value })}
      />
      <div className="task-editor-row">
        <input
          className="field task-grow"
          placeholder="Categoría"
          value={draft.category}
          onChange={(e) => edit({ category: e.currentTarget.value })}
        />
        <select
          className="field"
          aria-label="Prioridad"
          value={draft.priority}
          onChange={(e) => edit({ priority: Number(e.currentTarget.value) })}
        >
          {PRIORITIES.map(([value, text]) => (
            <option key={value} value={value}>
              {text}
            </option>
          ))}
        </select>
      </div>
      <div className="task-editor-row">
        <label className="task-date">
          <span className="tiny secondary">Fecha límite</span>
          <input
            className="field"
            type="datetime-local"
            aria-label="Fecha límite"
            value={due}
            onChange={(e) => setDue(e.currentTarget.value)}
          />
        </label>
        <label className="task-date">
          <span className="tiny secondary">Recordatorio</span>
          <input
            className="field"
            type="datetime-local"
            aria-label="Recordatorio"
            value={remind}
            onChange={(e) => setRemind(e.currentTarget.value)}
          />
        </label>
      </div>
      {error ? <div className="small task-error">{error}</div> : null}
      <div className="task-editor-row task-buttons">
        <button type="button" className="btn danger" onClick={onDelete}>
          {label("delete")}
        </button>
        <span className="task-grow" />
        <button type="button" className="btn" onClick={onCancel}>
          {label("cancel")}
        </button>
        <button type="submit" className="btn primary">
          {label("save")}
        </button>
      </div>
    </form>
  );
}
