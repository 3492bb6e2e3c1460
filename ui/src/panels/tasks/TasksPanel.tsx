// The task list: quick-add, tabs, search, rows and the editor.
import { useState } from "react";
import type { Task } from "../../ipc";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { formatDue } from "./dates";
import { TaskEditor } from "./TaskEditor";
import { useTasks } from "./useTasks";
import "./tasks.css";

type Tab = "pending" | "done";

/** The tab's tasks whose title, category and notes hold the search text, ignoring case. */
export function visibleTasks(tasks: readonly Task[], tab: Tab, search: string): Task[] {
  const needle = search.toLowerCase();
  return tasks.filter(
    (t) => t.done === (tab === "done") && [t.title, t.category, t.notes].join(" ").toLowerCase().includes(needle),
  );
}

const PRIORITY_COLOURS = ["var(--text-3)", "var(--accent)", "var(--bad)"];

function TaskRow({
  task,
  now,
  onToggle,
  onOpen,
  onDelete,
  deleteLabel,
}: {
  task: Task;
  now: number;
  onToggle(): void;
  onOpen(): void;
  onDelete(): void;
  deleteLabel: string;
}) {
  const overdue = !task.done && task.due !== null && task.due < now;
  return (
    <div className={"list-row task-row" + (task.done ? " done" : "")} onClick={onOpen}>
      <button
        type="button"
        className="icon-btn task-check"
        title={task.done ? "Marcar pendiente" : "Completar"}
        aria-label={task.done ? "Marcar pendiente" : "Completar"}
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        <Icon name={task.done ? "circle-check" : "circle"} size={17} />
      </button>
      <div className="task-text">
        <div className="task-title">{task.title}</div>
        {task.category || task.due !== null || task.remind ? (
          <div className="task-meta tiny">
            {task.category ? <span className="task-badge">{task.category}</span> : null}
            {task.due !== null ? (
              <span className={overdue ? "task-overdue" : "secondary"}>{formatDue(task.due)}</span>
            ) : null}
            {task.remind ? <Icon name="bell" size={11} /> : null}
          </div>
        ) : null}
      </div>
      <Icon name="flag" size={14} color={PRIORITY_COLOURS[task.priority] ?? PRIORITY_COLOURS[1]} />
      <button
        type="button"
        className="icon-btn"
        title={deleteLabel}
        aria-label={deleteLabel}
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
      >
        <Icon name="trash-2" size={14} />
      </button>
    </div>
  );
}

export default function TasksPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { tasks, error, save, remove } = useTasks();
  const [quick, setQuick] = useState("");
  const [search, setSearch] = useState("");
  const [tab, setTab] = useState<Tab>("pending");
  const [editing, setEditing] = useState<Task | null>(null);

  if (editing) {
    return (
      <PanelFrame title="Editar tarea" icon="list-todo" onClose={() => setEditing(null)}>
        <TaskEditor
          task={editing}
          error={error}
          onCancel={() => setEditing(null)}
          onSave={async (task) => {
            // A refused save keeps the editor and what was typed in it.
            if (await save(task)) setEditing(null);
          }}
          onDelete={async () => {
            if (await remove(editing.id)) setEditing(null);
          }}
        />
      </PanelFrame>
    );
  }

  const pending = tasks.filter((t) => !t.done).length;
  const shown = visibleTasks(tasks, tab, search);
  const now = Date.now();

  const add = async () => {
    const text = quick;
    if (!text.trim()) return;
    setQuick("");
    // A refused title comes back into the field, unless something new was typed meanwhile.
    if (!(await save({ title: text }))) setQuick((current) => (current === "" ? text : current));
  };

  return (
    <PanelFrame title={`${label("tasks")} · ${pending} pendientes`} icon="list-todo" onClose={onClose}>
      <form
        className="task-quick"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <input
          className="field task-grow"
          autoFocus
          placeholder="Nueva tarea… (Enter)"
          value={quick}
          onChange={(e) => setQuick(e.currentTarget.value)}
        />
        <button type="submit" className="icon-btn" title={label("add")} aria-label={label("add")}>
          <Icon name="plus" size={16} />
        </button>
      </form>
      <div className="task-bar">
        <div className="tabs task-tabs" role="tablist">
          {(
            [
              ["pending", "Pendientes"],
              ["done", "Completadas"],
            ] as [Tab, string][]
          ).map(([id, text]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={"task-tab" + (tab === id ? " on" : "")}
              onClick={() => setTab(id)}
            >
              {text}
            </button>
          ))}
        </div>
        <input
          className="field task-search"
          placeholder="Buscar"
          aria-label="Buscar"
          value={search}
          onChange={(e) => setSearch(e.currentTarget.value)}
        />
      </div>
      <div className="task-list">
        {shown.length === 0 ? (
          <div className="empty-note">{tab === "pending" ? "¡Todo hecho!" : "Nada completado aún"}</div>
        ) : null}
        {shown.map((t) => (
          <TaskRow
            key={t.id}
            task={t}
            now={now}
            deleteLabel={label("delete")}
            onOpen={() => setEditing(t)}
            onToggle={() => void save({ ...t, done: !t.done })}
            onDelete={() => void remove(t.id)}
          />
        ))}
      </div>
      {error ? <div className="small task-error">{error}</div> : null}
    </PanelFrame>
  );
}
