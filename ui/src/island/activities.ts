// Short-lived news for the pill: the entry with the highest priority (the
// latest among equals) is shown until it expires or is dismissed.
import { listeners } from "../lib/observable";

export interface Activity {
  id: string;
  kind: string;
  priority: number;
  /** Lifetime in ms; 0 or less stays until dismissed. */
  ttl: number;
  data: Record<string, unknown>;
  createdAt: number;
}

export type NewActivity = Omit<Activity, "createdAt">;

export interface ActivityQueue {
  push(activity: NewActivity): void;
  dismiss(id: string): void;
  current(): Activity | null;
  subscribe(listener: () => void): () => void;
}

export function createActivityQueue(now: () => number = Date.now): ActivityQueue {
  let entries: Activity[] = [];
  let head: Activity | null = null;
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const changes = listeners();

  const recompute = () => {
    let best: Activity | null = null;
    // Entries are in push order, so ">=" lets the later of equal priorities win.
    for (const e of entries) if (best === null || e.priority >= best.priority) best = e;
    head = best;
    changes.emit();
  };

  const cancel = (id: string) => {
    const t = timers.get(id);
    if (t !== undefined) {
      clearTimeout(t);
      timers.delete(id);
    }
  };

  const dismiss = (id: string) => {
    cancel(id);
    const before = entries.length;
    entries = entries.filter((e) => e.id !== id);
    if (entries.length !== before) recompute();
  };

  return {
    push(activity) {
      entries = entries.filter((e) => e.id !== activity.id);
      entries.push({ ...activity, createdAt: now() });
      cancel(activity.id);
      if (activity.ttl > 0)
        timers.set(
          activity.id,
          setTimeout(() => dismiss(activity.id), activity.ttl),
        );
      recompute();
    },
    dismiss,
    current: () => head,
    subscribe: changes.subscribe,
  };
}

/** The page's one queue. */
export const activityQueue = createActivityQueue();
