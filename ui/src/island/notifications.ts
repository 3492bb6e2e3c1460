// The notification history of the program's own modules, kept in web storage,
// and the filter that decides which ones interrupt the pill.
import type { ActivityQueue } from "./activities";
import { activityQueue } from "./activities";
import { listeners } from "../lib/observable";

export interface Notification {
  id: string;
  app: string;
  title: string;
  body: string;
  priority: 0 | 1 | 2;
  at: number;
}

export interface NotifyInput {
  id?: string;
  app: string;
  title: string;
  body: string;
  priority: number;
}

export interface NotificationFilter {
  notifications: { dnd: boolean; quietFrom: string; quietTo: string; muted: string[] };
  priorities: { notificationsInterrupt: boolean };
}

export const STORAGE_KEY = "venno.notifications";
export const MAX_STORED = 60;
export const MAX_BODY = 280;

/** "HH:MM" as minutes of the day; a missing or unreadable part counts as 0. */
function minutesOf(text: string): number {
  const [h, m] = String(text ?? "").split(":");
  const num = (s: string | undefined) => {
    const n = parseInt(s ?? "", 10);
    return Number.isFinite(n) ? n : 0;
  };
  return num(h) * 60 + num(m);
}

export function isQuietTime(from: string, to: string, when: Date): boolean {
  const f = minutesOf(from);
  const t = minutesOf(to);
  const now = when.getHours() * 60 + when.getMinutes();
  if (f === t) return false;
  if (f < t) return f <= now && now < t;
  return now >= f || now < t;
}

function readStored(storage: Storage | undefined): Notification[] {
  try {
    const raw = storage?.getItem(STORAGE_KEY);
    if (!raw) return [];
    const list = JSON.parse(raw);
    return Array.isArray(list) ? list.filter((n) => n && typeof n === "object" && typeof n.id === "string") : [];
  } catch {
    return [];
  }
}

function randomTag(): string {
  let s = "";
  for (let i = 0; i < 4; i++) s += Math.floor(Math.random() * 36).toString(36);
  return s;
}

export interface NotificationStore {
  configure(settings: NotificationFilter): void;
  notify(input: NotifyInput): Notification;
  remove(id: string): void;
  clear(): void;
  list(): Notification[];
  subscribe(listener: () => void): () => void;
}

export function createNotificationStore(
  queue: ActivityQueue,
  storage: Storage | undefined = typeof localStorage === "undefined" ? undefined : localStorage,
  now: () => number = Date.now,
): NotificationStore {
  // Read at the first use, not when the store is made: the page loads this
  // code before the core's values are mirrored into web storage.
  let stored: Notification[] | null = null;
  const items = () => (stored ??= readStored(storage));
  let filter: NotificationFilter | null = null;
  const changes = listeners();

  const changed = () => {
    try {
      storage?.setItem(STORAGE_KEY, JSON.stringify(items()));
    } catch {
      // The history stays in memory; the next change tries again.
    }
    changes.emit();
  };

  const interrupts = (n: Notification): boolean => {
    if (!filter) return true;
    const { dnd, quietFrom, quietTo, muted } = filter.notifications;
    if (dnd) return false;
    if (muted.includes(n.app)) return false;
    if (n.priority < 2 && isQuietTime(quietFrom, quietTo, new Date(now()))) return false;
    return filter.priorities.notificationsInterrupt;
  };

  return {
    configure(settings) {
      filter = {
        notifications: { ...settings.notifications, muted: [...settings.notifications.muted] },
        priorities: { ...settings.priorities },
      };
    },
    notify(input) {
      const at = now();
      const p = Math.round(Number(input.priority));
      const n: Notification = {
        id: input.id ?? `${input.app}-${at}-${randomTag()}`,
        app: input.app,
        title: input.title,
        body: String(input.body ?? "").slice(0, MAX_BODY),
        priority: (p >= 2 ? 2 : p <= 0 || !Number.isFinite(p) ? 0 : 1) as Notification["priority"],
        at,
      };
      stored = [n, ...items().filter((x) => x.id !== n.id)].slice(0, MAX_STORED);
      changed();
      if (interrupts(n)) {
        queue.push({
          id: "notice:" + n.id,
          kind: "notification",
          priority: 70 + n.priority,
          ttl: n.priority === 2 ? 9000 : 5000,
          data: { ...n },
        });
      }
      return n;
    },
    remove(id) {
      const next = items().filter((n) => n.id !== id);
      if (next.length === items().length) return;
      stored = next;
      changed();
    },
    clear() {
      if (items().length === 0) return;
      stored = [];
      changed();
    },
    list: items,
    subscribe: changes.subscribe,
  };
}

/** The page's one history, read from web storage at its first use (after the mirror). */
export const notificationStore = createNotificationStore(activityQueue);

export const notify = (input: NotifyInput) => notificationStore.notify(input);
