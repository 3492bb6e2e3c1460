// Task reminders: the core only stores reminder times, so the page polls the
// list and turns each one that falls due into an activity and a notification,
// once per page life.
import type { Task } from "../../ipc";
import { tasksApi } from "../../ipc/tasks";
import { activityQueue } from "../../island/activities";
import { notify } from "../../island/notifications";

/** A reminder more than this far behind is never announced. */
export const REMINDER_WINDOW_MS = 6 * 60 * 60 * 1000;
export const POLL_MS = 60_000;

/** Open tasks whose reminder is due, less than six hours old and not yet announced. */
export function dueReminders(tasks: readonly Task[], now: number, announced: ReadonlySet<number>): Task[] {
  return tasks.filter(
    (t) =>
      !t.done &&
      typeof t.remind === "number" &&
      t.remind !== 0 &&
      t.remind <= now &&
      now - t.remind < REMINDER_WINDOW_MS &&
      !announced.has(t.id),
  );
}

function announce(task: Task): void {
  activityQueue.push({
    id: "task:" + task.id,
    kind: "timer",
    priority: 85,
    ttl: 8000,
    data: { title: "Recordatorio", body: task.title },
  });
  notify({ app: "Tareas", title: "Recordatorio", body: task.title, priority: 2 });
}

/** Ids announced during this page's life, whoever polled. */
const announced = new Set<number>();

/** Polls at once and then 60 s after each poll ends; the answer stops it. */
export function startTaskReminders(now: () => number = Date.now): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const poll = async () => {
    timer = null;
    try {
      const tasks = await tasksApi.list();
      if (stopped) return;
      for (const task of dueReminders(Array.isArray(tasks) ? tasks : [], now(), announced)) {
        announced.add(task.id);
        announce(task);
      }
    } catch {
      // No database or a busy one: the next poll tries again.
    }
    if (!stopped) timer = setTimeout(poll, POLL_MS);
  };
  void poll();

  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
  };
}
