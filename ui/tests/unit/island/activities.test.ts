import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createActivityQueue, type NewActivity } from "../../../src/island/activities";
import {
  createNotificationStore,
  isQuietTime,
  STORAGE_KEY,
  type NotificationFilter,
} from "../../../src/island/notifications";
import { defaultSettings } from "../../../src/store";

const act = (id: string, priority: number, ttl: number, kind = "volume"): NewActivity => ({
  id,
  kind,
  priority,
  ttl,
  data: {},
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 5, 1, 12, 0));
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("activity queue", () => {
  it("replaces an entry pushed again and restarts its lifetime", () => {
    const q = createActivityQueue();
    q.push(act("volume", 60, 1800));
    vi.advanceTimersByTime(1000);
    q.push(act("volume", 60, 1800));
    vi.advanceTimersByTime(1000);
    expect(q.current()?.id).toBe("volume");
    vi.advanceTimersByTime(799);
    expect(q.current()?.id).toBe("volume");
    vi.advanceTimersByTime(1);
    expect(q.current()).toBeNull();
  });

  it("lets a higher priority take over and hands back when it expires", () => {
    const q = createActivityQueue();
    q.push(act("volume", 60, 20_000));
    q.push(act("task:1", 85, 8000, "timer"));
    expect(q.current()?.id).toBe("task:1");
    vi.advanceTimersByTime(8000);
    expect(q.current()?.id).toBe("volume");
  });

  it("shows the later of equal priorities and keeps ttl 0 until dismissed", () => {
    const q = createActivityQueue();
    q.push(act("a", 50, 0));
    q.push(act("b", 50, 0));
    expect(q.current()?.id).toBe("b");
    q.push(act("a", 50, 0));
    expect(q.current()?.id).toBe("a");
    vi.advanceTimersByTime(3_600_000);
    q.dismiss("a");
    expect(q.current()?.id).toBe("b");
  });

  it("tells subscribers on every change but not for a dismiss that removes nothing", () => {
    const q = createActivityQueue();
    const heard = vi.fn();
    const off = q.subscribe(heard);
    q.push(act("x", 1, 100));
    q.dismiss("missing");
    expect(heard).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100);
    expect(heard).toHaveBeenCalledTimes(2);
    off();
    q.push(act("y", 1, 100));
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("does not let an old timer dismiss an entry pushed again after a dismiss", () => {
    const q = createActivityQueue();
    q.push(act("clip", 40, 1500));
    q.dismiss("clip");
    q.push(act("clip", 40, 0));
    vi.advanceTimersByTime(5000);
    expect(q.current()?.id).toBe("clip");
  });
});

describe("quiet hours", () => {
  const at = (h: number, m: number) => new Date(2026, 0, 1, h, m);
  it.each([
    ["22:00", "07:00", 23, 30, true],
    ["22:00", "07:00", 6, 59, true],
    ["22:00", "07:00", 7, 0, false],
    ["22:00", "07:00", 21, 59, false],
    ["22:00", "07:00", 22, 0, true],
    ["08:00", "08:00", 8, 0, false],
    ["08:00", "08:00", 3, 0, false],
    ["09:00", "17:30", 9, 0, true],
    ["09:00", "17:30", 17, 30, false],
    ["09:00", "17:30", 8, 59, false],
    ["9", "17", 12, 0, true],
    ["", "06:00", 5, 0, true],
    ["23:00", "", 23, 15, true],
  ])("%s–%s at %i:%i quiet: %s", (from, to, h, m, quiet) => {
    expect(isQuietTime(from, to, at(h, m))).toBe(quiet);
  });
});

function filter(over: Partial<NotificationFilter["notifications"]> = {}, interrupt = true): NotificationFilter {
  return {
    notifications: { ...defaultSettings.notifications, quietFrom: "22:00", quietTo: "07:00", ...over },
    priorities: { notificationsInterrupt: interrupt },
  };
}

describe("notification store", () => {
  it("keeps the newest 60, cuts bodies to 280 and persists the history", () => {
    const q = createActivityQueue();
    const store = createNotificationStore(q, localStorage);
    for (let i = 1; i <= 61; i++)
      store.notify({ id: `n${i}`, app: "A", title: `t${i}`, body: "x".repeat(300), priority: 0 });
    const list = store.list();
    expect(list).toHaveLength(60);
    expect(list[0].id).toBe("n61");
    expect(list.at(-1)!.id).toBe("n2");
    expect(list[0].body).toHaveLength(280);
    const again = createNotificationStore(q, localStorage);
    expect(again.list().map((n) => n.id)).toEqual(list.map((n) => n.id));
  });

  it("replaces a notification raised again with its id and makes ids from app and time", () => {
    const store = createNotificationStore(createActivityQueue(), localStorage);
    store.notify({ id: "same", app: "A", title: "one", body: "", priority: 1 });
    store.notify({ id: "same", app: "A", title: "two", body: "", priority: 1 });
    expect(store.list().map((n) => n.title)).toEqual(["two"]);
    const made = store.notify({ app: "Venno Transfer", title: "t", body: "b", priority: 1 });
    expect(made.id).toMatch(new RegExp(`^Venno Transfer-${Date.now()}-[0-9a-z]{4}$`));
  });

  it("reads the history at its first use, not when it is made", () => {
    const store = createNotificationStore(createActivityQueue(), localStorage);
    localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify([{ id: "n1", app: "A", title: "t", body: "", priority: 0, at: 1 }]),
    );
    expect(store.list().map((n) => n.id)).toEqual(["n1"]);
    store.notify({ id: "n2", app: "A", title: "t", body: "", priority: 0 });
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).map((n: { id: string }) => n.id)).toEqual(["n2", "n1"]);
  });

  it("starts empty from an unreadable history", () => {
    localStorage.setItem(STORAGE_KEY, "{not json");
    expect(createNotificationStore(createActivityQueue(), localStorage).list()).toEqual([]);
    localStorage.setItem(STORAGE_KEY, '{"a":1}');
    expect(createNotificationStore(createActivityQueue(), localStorage).list()).toEqual([]);
  });

  it.each([
    ["no configuration", null, 23, 1, true],
    ["outside quiet hours", filter(), 12, 1, true],
    ["quiet hours, normal", filter(), 23, 1, false],
    ["quiet hours, urgent", filter(), 23, 2, true],
    ["do not disturb, urgent", filter({ dnd: true }), 12, 2, false],
    ["muted app", filter({ muted: ["Monitor"] }), 12, 2, false],
    ["interruptions off", filter({}, false), 12, 2, false],
  ] as const)("%s: shown in the pill %s", (_name, config, hour, priority, shown) => {
    vi.setSystemTime(new Date(2026, 5, 1, hour, 30));
    const q = createActivityQueue();
    const store = createNotificationStore(q, localStorage);
    if (config) store.configure(config as NotificationFilter);
    const n = store.notify({ app: "Monitor", title: "web", body: "web está caído", priority });
    expect(store.list()[0].id).toBe(n.id);
    const head = q.current();
    if (shown) {
      expect(head).toMatchObject({ id: "notice:" + n.id, kind: "notification", priority: 70 + priority });
      vi.advanceTimersByTime(priority === 2 ? 8999 : 4999);
      expect(q.current()).not.toBeNull();
      vi.advanceTimersByTime(1);
      expect(q.current()).toBeNull();
    } else {
      expect(head).toBeNull();
    }
  });

  it("removes and clears, telling subscribers only on a change", () => {
    const store = createNotificationStore(createActivityQueue(), localStorage);
    const heard = vi.fn();
    store.subscribe(heard);
    store.notify({ id: "a", app: "A", title: "", body: "", priority: 0 });
    store.remove("zzz");
    store.remove("a");
    store.clear();
    expect(heard).toHaveBeenCalledTimes(2);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!)).toEqual([]);
  });
});
