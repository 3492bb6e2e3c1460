// The task list.
import { invoke } from "./host";
import type * as T from "./types";

const taskDefaults: Omit<T.Task, "title"> = {
  id: 0,
  notes: "",
  category: "",
  priority: 1,
  due: null,
  remind: null,
  done: false,
  created: 0,
};

function withTaskDefaults(task: Partial<T.Task>): Partial<T.Task> {
  const out: Record<string, unknown> = { ...taskDefaults };
  for (const [key, value] of Object.entries(task)) if (value !== undefined) out[key] = value;
  return out as Partial<T.Task>;
}

export const tasksApi = {
  delete: (id: number) => invoke<null>("tasks_delete", { id }),
  list: () => invoke<T.Task[]>("tasks_list"),
  save: (task: Partial<T.Task>) => invoke<number>("tasks_save", { task: withTaskDefaults(task) }),
};
