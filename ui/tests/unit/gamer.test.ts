import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPage, loadInHost, settle } from "../support/page";
import type { GamerReadings } from "../../src/pill/gamer";

beforeEach(() => {
  freshPage();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  freshPage();
});

const system = (over: Partial<NonNullable<GamerReadings["system"]>> = {}) => ({
  batteryPercent: null,
  charging: false,
  memTotal: 16e9,
  memUsed: 4e9,
  cpu: 12.6,
  ...over,
});

async function gamerModule() {
  return import("../../src/pill/gamer");
}

describe("gamer statistics pills", () => {
  it.each([
    [0, "#34d399"],
    [59, "#34d399"],
    [60, "#fbbf24"],
    [119, "#fbbf24"],
    [120, "#f87171"],
    [480, "#f87171"],
  ])("draws a ping of %i ms in %s", async (ms, color) => {
    const { gamerPills } = await gamerModule();
    const [ping] = gamerPills({ system: null, gamer: { gpu: null, pingMs: ms } });
    expect(ping).toMatchObject({ id: "ping", color, value: String(ms), meter: null, tooltip: `Ping ${ms} ms` });
  });

  it("shows only what is measured, in order", async () => {
    const { gamerPills } = await gamerModule();
    // No battery, no GPU, no ping: CPU and RAM alone.
    expect(gamerPills({ system: system(), gamer: { gpu: null, pingMs: null } }).map((p) => [p.id, p.value])).toEqual([
      ["cpu", "13%"],
      ["ram", "25%"],
    ]);
    // The core's first answer has no processor figure yet.
    expect(gamerPills({ system: system({ cpu: null, memTotal: 0 }), gamer: null })).toEqual([]);
    const all = gamerPills({
      system: system({ batteryPercent: 80, charging: true }),
      gamer: { gpu: 41.2, pingMs: 23 },
    });
    expect(all.map((p) => p.id)).toEqual(["ping", "cpu", "ram", "gpu", "battery"]);
    expect(all[4]).toMatchObject({ icon: "battery-charging", value: "80%", meter: 0.8, tooltip: "Batería (cargando)" });
  });

  it("keeps a meter visible at zero and within the pill at its top", async () => {
    const { meterPercent } = await gamerModule();
    expect([meterPercent(0), meterPercent(0.5), meterPercent(1.7)]).toEqual([4, 50, 100]);
  });
});

describe("gamer polling", () => {
  it("asks both statistics at once and every second, keeps the last answers, and stops", async () => {
    const { fake } = await loadInHost();
    let cpu = 10;
    fake.handlers.system_stats = () => system({ cpu: cpu++ });
    fake.handlers.gamer_stats = () => ({ gpu: 5, pingMs: 30 });
    const { startGamerPolling, gamerReadings } = await gamerModule();

    const stop = startGamerPolling();
    expect(fake.callsOf("system_stats")).toHaveLength(1);
    expect(fake.callsOf("gamer_stats")).toHaveLength(1);
    await settle();
    expect(gamerReadings.get().system?.cpu).toBe(10);

    fake.fail.system_stats = "sin datos";
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(fake.callsOf("system_stats")).toHaveLength(2);
    expect(gamerReadings.get().system?.cpu).toBe(10);
    expect(gamerReadings.get().gamer).toEqual({ gpu: 5, pingMs: 30 });

    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(fake.callsOf("system_stats")).toHaveLength(2);
  });

  it("tells its followers once per tick, and not at all when the figures are the same", async () => {
    const { fake } = await loadInHost();
    let cpu = 10;
    fake.handlers.system_stats = () => system({ cpu });
    fake.handlers.gamer_stats = () => ({ gpu: null, pingMs: 30 });
    const { startGamerPolling, gamerReadings } = await gamerModule();
    const heard: GamerReadings[] = [];
    const unsubscribe = gamerReadings.subscribe(() => heard.push(gamerReadings.get()));

    const stop = startGamerPolling();
    await settle();
    // Both answers of the first tick arrive as one change.
    expect(heard).toEqual([{ system: system({ cpu: 10 }), gamer: { gpu: null, pingMs: 30 } }]);
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(heard).toHaveLength(1);
    cpu = 11;
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(heard.map((r) => r.system?.cpu)).toEqual([10, 11]);
    stop();
    unsubscribe();
  });
});
