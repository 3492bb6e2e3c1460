// The task list as the core keeps it, with the panel's saves and deletes;
// each change reloads the list.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, type Task } from "../../ipc";
import { tasksApi } from "../../ipc/tasks";

export interface TasksApi {
  tasks: Task[];
  error: string;
  reload(): Promise<void>;
  /** Saves and reloads; false (with the error shown) when the core refused. */
  save(task: Partial<Task>): Promise<boolean>;
  /** Deletes and reloads; a failure is not reported, only answered. */
  remove(id: number): Promise<boolean>;
}

export function useTasks(): TasksApi {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [error, setError] = useState("");
  const alive = useRef(true);

  const reload = useCallback(async () => {
    try {
      const list = await tasksApi.list();
      if (alive.current) setTasks(Array.isArray(list) ? list : []);
    } catch (e) {
      if (alive.current) setError(errorText(e));
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);

  const save = useCallback(
    async (task: Partial<Task>) => {
      setError("");
      try {
        await tasksApi.save(task);
      } catch (e) {
        if (alive.current) setError(errorText(e));
        return false;
      }
      await reload();
      return true;
    },
    [reload],
  );

  const remove = useCallback(
    async (id: number) => {
      try {
        await tasksApi.delete(id);
      } catch {
        return false;
      }
      await reload();
      return true;
    },
    [reload],
  );

  return { tasks, error, reload, save, remove };
}
