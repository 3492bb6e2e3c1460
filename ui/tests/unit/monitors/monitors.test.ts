import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MonitorResult } from "../../../src/ipc/types";
import { createMonitorStore, MONITORS_KEY, type MonitorStatus } from "../../../src/panels/monitors/store";
import { buildSchedule, runMonitor, startSchedule, type MonitorCheck } from "../../../src/panels/monitors/scheduler";
import { availability, readPort, statusLine } from "../../../src/panels/monitors/format";
import { notificationStore } from "../../../src/island/notifications";
import { activityQueue } from "../../../src/island/activities";
import { avatarMood } from "../../../src/avatar";
import { defaultSettings, type Settings } from "../../../src/store";

const result = (status: MonitorResult["status"], extra: Partial<MonitorResult> = {}): MonitorResult => ({
  status,
  httpCode: status === "offline" ? null : 200,
  latencyMs: status === "offline" ? null : 120,
  tlsValid: null,
  error: status === "offline" ? "error sending request for url (https://x/)" : null,
  attempts: 1,
  ...extra,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllTimers();
  vi.setSystemTime(new Date(2026, 5, 1, 9, 5, 7));
  localStorage.clear();
  notificationStore.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("monitor store", () => {
  it("counts one isolated failure as unknown and two in a row as offline", () => {
    const store = createMonitorStore(() => localStorage);
    const cases: { seq: MonitorResult["status"][]; statuses: MonitorStatus[] }[] = [
      { seq: ["online", "offline", "offline"], statuses: ["online", "unknown", "offline"] },
      { seq: ["online", "offline", "online"], statuses: ["online", "unknown", "online"] },
      { seq: ["offline", "offline", "offline"], statuses: ["unknown", "offline", "offline"] },
      { seq: ["online", "degraded", "online"], statuses: ["online", "degraded", "online"] },
    ];
    cases.forEach(({ seq, statuses }, n) => {
      const got = seq.map((s) => store.record("m" + n, result(s)).next);
      expect(got).toEqual(statuses);
    });
  });

  it("answers the last known status before the result as prev", () => {
    const store = createMonitorStore(() => localStorage);
    expect(store.record("a", result("offline"))).toEqual({ prev: undefined, next: "unknown" });
    expect(store.record("a", result("online"))).toEqual({ prev: undefined, next: "online" });
    expect(store.record("a", result("offline"))).toEqual({ prev: "online", next: "unknown" });
    expect(store.record("a", result("offline"))).toEqual({ prev: "online", next: "offline" });
  });

  it("keeps 60 entries, counts degraded as up and persists the map", () => {
    const store = createMonitorStore(() => localStorage);
    for (const s of ["online", "degraded", "offline", "offline"] as const) store.record("a", result(s));
    expect(availability(store.get().a)).toBe(50);
    for (let i = 0; i < 70; i++) store.record("a", result("online"));
    const rec = store.get().a;
    expect(rec.history).toHaveLength(60);
    expect(rec.totalChecks).toBe(74);
    expect(JSON.parse(localStorage.getItem(MONITORS_KEY)!).a.totalChecks).toBe(74);
    expect(createMonitorStore(() => localStorage).get().a.upChecks).toBe(72);
    store.remove("a");
    expect(store.get().a).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(MONITORS_KEY)!)).toEqual({});
  });

  it("reads unreadable storage as empty and survives a failing write", () => {
    localStorage.setItem(MONITORS_KEY, "{nope");
    const broken = {
      getItem: () => localStorage.getItem(MONITORS_KEY),
      setItem: () => {
        throw new Error("quota");
      },
    } as unknown as Storage;
    const store = createMonitorStore(() => broken);
    expect(store.get()).toEqual({});
    expect(store.record("a", result("online")).next).toBe("online");
    expect(store.get().a.status).toBe("online");
  });
});

describe("status line", () => {
  it("shows code, latency, availability, time and a cut error", () => {
    const store = createMonitorStore(() => localStorage);
    expect(statusLine(undefined)).toBe("Sin comprobar aún");
    store.record("a", result("online"));
    expect(statusLine(store.get().a)).toBe("HTTP 200 · 120 ms · 100% disp. · 09:05:07");
    store.record("a", result("offline", { error: "x".repeat(80) }));
    expect(statusLine(store.get().a)).toBe(`50% disp. · 09:05:07 · ${"x".repeat(60)}`);
  });

  it("reads ports as digits from 1 to 65535", () => {
    expect(["22", " 443 ", "65535", "0", "65536", "22abc", "-1", "", "2.5"].map(readPort)).toEqual([
      22,
      443,
      65535,
      null,
      null,
      null,
      null,
      null,
      null,
    ]);
  });
});

const settingsWith = (
  websites: Settings["monitors"]["websites"],
  servers: Settings["monitors"]["servers"],
  lowPower = false,
) => ({ ...defaultSettings, monitors: { websites, servers }, performance: { lowPower } });

const site = (id: string, url: string, intervalSec = 300) => ({ id, url, intervalSec });
const server = (id: string, name: string, intervalSec = 120) => ({
  id,
  name,
  host: "10.0.0.1",
  port: 22,
  protocol: "tcp",
  intervalSec,
});

describe("schedule", () => {
  it("staggers first runs and stretches intervals", () => {
    const plan = buildSchedule(
      settingsWith([site("w0", "https://a.es/x"), site("w1", "b.es", 10)], [server("s0", ""), server("s1", "vps")]),
    );
    expect(plan.map((p) => [p.id, p.label, p.firstMs, p.everyMs])).toEqual([
      ["w0", "a.es/x", 1500, 300_000],
      ["w1", "b.es", 2200, 30_000],
      ["s0", "10.0.0.1", 2000, 120_000],
      ["s1", "vps", 2700, 120_000],
    ]);
    const low = buildSchedule(settingsWith([site("w0", "a.es"), site("w1", "b.es", 10)], [], true));
    expect(low.map((p) => p.everyMs)).toEqual([900_000, 90_000]);
  });

  it("runs checks on their timers and clears every timer on stop", async () => {
    const calls: string[] = [];
    const store = createMonitorStore(() => localStorage);
    const check = async (c: MonitorCheck) => {
      calls.push(c.kind === "website" ? c.url : `${c.host}:${c.port}/${c.protocol}`);
      return result("online");
    };
    const stop = startSchedule(settingsWith([site("w0", "a.es", 60)], [server("s0", "vps", 60)]), { check, store });
    await vi.advanceTimersByTimeAsync(1499);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(["a.es"]);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls).toEqual(["a.es", "10.0.0.1:22/tcp"]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls).toHaveLength(4);
    expect(store.get().w0.totalChecks).toBe(2);
    stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(calls).toHaveLength(4);
  });

  it("clears timers that have not fired yet", () => {
    const base = vi.getTimerCount();
    const stop = startSchedule(settingsWith([site("w0", "a.es")], [server("s0", "vps")]), {
      check: async () => result("online"),
      store: createMonitorStore(() => localStorage),
    });
    expect(vi.getTimerCount()).toBe(base + 2);
    stop();
    expect(vi.getTimerCount()).toBe(base);
  });
});

describe("announcements", () => {
  const monitor = { id: "w0", label: "a.es", check: { kind: "website", url: "a.es" } as const, firstMs: 0, everyMs: 0 };

  async function run(seq: (MonitorResult["status"] | Error)[]) {
    const store = createMonitorStore(() => localStorage);
    for (const s of seq) {
      await runMonitor(monitor, {
        check: async () => {
          if (s instanceof Error) throw s;
          return result(s);
        },
        store,
      });
    }
    return { store, bodies: notificationStore.list().map((n) => n.body) };
  }

  it("announces going down once, after two failures", async () => {
    const { bodies } = await run(["online", "offline", "offline", "offline"]);
    expect(bodies).toEqual(["a.es está caído"]);
    expect(notificationStore.list()[0]).toMatchObject({ app: "Monitor", title: "a.es", priority: 2 });
    expect(activityQueue.current()?.id).toBe("mon:w0");
    expect(activityQueue.current()?.data).toEqual({ status: "offline", text: "a.es está caído" });
    expect(avatarMood.get()).toBe("error");
    vi.advanceTimersByTime(2500);
    expect(avatarMood.get()).toBe("idle");
  });

  it.each([
    { seq: ["online", "offline", "online"], bodies: [] },
    { seq: ["offline", "offline", "online"], bodies: ["a.es vuelve a estar en línea"] },
    { seq: ["degraded", "online"], bodies: ["a.es vuelve a estar en línea"] },
    { seq: ["online", "degraded"], bodies: [] },
    { seq: ["offline"], bodies: [] },
    { seq: ["degraded"], bodies: [] },
  ] as { seq: MonitorResult["status"][]; bodies: string[] }[])("$seq announces $bodies", async ({ seq, bodies }) => {
    expect((await run(seq)).bodies).toEqual(bodies);
  });

  it("records nothing when the check itself fails", async () => {
    const { store, bodies } = await run(["online", new Error("URL no válida")]);
    expect(store.get().w0.totalChecks).toBe(1);
    expect(bodies).toEqual([]);
  });
});
