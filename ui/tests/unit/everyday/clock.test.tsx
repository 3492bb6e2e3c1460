// The clock panel's timers and stopwatch on fake time, its time format, and
// the world zones.
import { act } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { button, click, flush, mountPanel, submit, type } from "./mount";
import { advance, useTestRoot } from "../../support/reactRoot";
import {
  createTimerStore,
  formatElapsed,
  parseMinutes,
  remainingOf,
  type Timer,
} from "../../../src/panels/clock/timerStore";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/panels/clock/ClockPanel"));

describe("time format", () => {
  it.each([
    [0, false, "0:00"],
    [65_000, false, "1:05"],
    [65_999, true, "1:05,99"],
    [3_723_450, true, "1:02:03,45"],
    [36_000_000, false, "10:00:00"],
    [-20, true, "0:00,00"],
  ])("%i ms (hundredths %s) → %s", (ms, hundredths, text) => expect(formatElapsed(ms, hundredths)).toBe(text));

  it.each([
    ["0,5", 30_000],
    ["5", 300_000],
    [" 1.5 ", 90_000],
    ["0", null],
    ["-1", null],
    ["abc", null],
    ["", null],
    ["5min", null],
  ])("minutes %j → %s ms", (text, ms) => expect(parseMinutes(text)).toBe(ms));
});

describe("timer store", () => {
  const make = () => {
    const finished: Timer[] = [];
    const store = createTimerStore((t) => finished.push(t));
    return { store, finished, timer: () => store.get().timers[0] };
  };

  it("pauses with the time left, resumes from it, and ends at the tick after it runs out", async () => {
    const { store, finished, timer } = make();
    store.add("té", 60_000);
    await advance(20_000);
    store.toggle(timer().id);
    expect(timer()).toMatchObject({ endsAt: null, remainingMs: 40_000 });
    await advance(100_000);
    expect(remainingOf(timer(), Date.now())).toBe(40_000);
    expect(vi.getTimerCount()).toBe(0); // nothing runs, so nothing ticks
    store.toggle(timer().id);
    await advance(39_000);
    expect(finished).toHaveLength(0);
    await advance(1_000);
    expect(finished).toEqual([expect.objectContaining({ label: "té", remainingMs: 0, endsAt: null })]);
    await advance(10_000);
    expect(finished).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("restarts a finished timer at its full length", async () => {
    const { store, timer } = make();
    store.add("", 3_000);
    await advance(3_000);
    expect(timer().remainingMs).toBe(0);
    store.toggle(timer().id);
    expect(timer()).toMatchObject({ remainingMs: 3_000, endsAt: Date.now() + 3_000 });
  });

  it("keeps the 20 newest laps and clears them on reset", async () => {
    const { store } = make();
    store.lap(); // stopped: no lap
    store.swToggle();
    for (let i = 1; i <= 21; i++) {
      await advance(1_000);
      store.lap();
    }
    const laps = store.get().laps;
    expect(laps).toHaveLength(20);
    expect(laps[0]).toBe(21_000);
    expect(laps.at(-1)).toBe(2_000); // the first lap (1 s) went
    store.swToggle();
    await advance(5_000);
    store.swToggle();
    await advance(500);
    store.reset();
    expect(store.get()).toMatchObject({ swStart: null, swAccum: 0, laps: [] });
    expect(vi.getTimerCount()).toBe(0);
  });
});

async function mountClock(settings: Record<string, unknown> = {}) {
  const opened = await mountPanel(page.root(), () => import("../../../src/panels/clock/ClockPanel"), { settings });
  const { activityQueue } = await import("../../../src/island/activities");
  const { notificationStore } = await import("../../../src/island/notifications");
  return { ...opened, activityQueue, notificationStore };
}

describe("clock panel", () => {
  it("starts a 0,5-minute timer whose end raises one activity and one 'Reloj' notification", async () => {
    const { activityQueue, notificationStore } = await mountClock();
    const c = page.container();
    await click(button(c, "Temporizador"));
    const minutes = c.querySelector("input[aria-label='Minutos']");
    expect((minutes as HTMLInputElement).value).toBe("5");
    for (const bad of ["0", "abc"]) {
      await type(minutes, bad);
      await submit(c.querySelector("form"));
    }
    expect(c.textContent).toContain("Sin temporizadores");
    await type(minutes, "0,5");
    await type(c.querySelector("input[placeholder='Etiqueta (opcional)']"), "Pasta");
    await submit(c.querySelector("form"));
    expect(c.querySelector(".clock-left")?.textContent).toBe("0:30");
    expect((c.querySelector("input[placeholder='Etiqueta (opcional)']") as HTMLInputElement).value).toBe("");
    expect(c.textContent).toContain("Pasta · 0:30");

    await advance(30_000);
    expect(c.querySelector(".clock-left")?.className).toContain("done");
    expect(activityQueue.current()).toMatchObject({
      kind: "timer",
      priority: 90,
      ttl: 8000,
      data: { title: "Pasta", body: "ha terminado" },
    });
    expect(activityQueue.current()?.id).toMatch(/^timer:[0-9a-z]+$/);
    await advance(30_000);
    expect(notificationStore.list()).toEqual([
      expect.objectContaining({ app: "Reloj", title: "Pasta", body: "El temporizador ha terminado", priority: 2 }),
    ]);
    expect(button(c, "Reiniciar")).toBeDefined();
  });

  it("keeps its timers after the panel closes and ends them meanwhile", async () => {
    const { notificationStore } = await mountClock();
    const c = page.container();
    await click(button(c, "Temporizador"));
    await click(button(c, "1 min"));
    await act(async () => page.root().render(null));
    await advance(60_000);
    expect(notificationStore.list().map((n) => n.title)).toEqual(["Temporizador"]);
  });

  it("shows each zone's time, marks an unknown zone and lets it be removed", async () => {
    vi.setSystemTime(new Date("2026-12-13T10:00:00Z"));
    const { settings } = await mountClock({ clock: { timezones: ["America/New_York", "Marte/Olimpo"] } });
    const c = page.container();
    const rows = () => [...c.querySelectorAll(".clock-zone")].map((r) => r.textContent);
    expect(rows()).toEqual(["New York05:00", "Olimpozona no válida"]);
    await click(c.querySelector("button[aria-label='Quitar Marte/Olimpo']"));
    expect(settings.getSnapshot().settings.clock.timezones).toEqual(["America/New_York"]);
    await type(c.querySelector("input[placeholder='Zona horaria (p. ej. America/New_York)']"), " Asia/Tokyo ");
    await submit(c.querySelector("form.clock-row"));
    expect(settings.getSnapshot().settings.clock.timezones).toEqual(["America/New_York", "Asia/Tokyo"]);
    expect(c.querySelector(".clock-big")?.textContent).toBe("11:00:00");
    expect(c.querySelector(".clock-date")?.textContent).toBe("Domingo, 13 de diciembre de 2026");
    await click(c.querySelector("[role=switch]"));
    await flush();
    expect(settings.getSnapshot().settings.idle.clock24h).toBe(false);
    expect(c.querySelector(".clock-big")?.textContent).toMatch(/^11:00:00\s*a\.\s*m\.$/);
  });
});
