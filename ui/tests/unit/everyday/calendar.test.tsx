// The calendar's Monday-first grids, its views and its events in web storage.
import { beforeAll, describe, expect, it, vi } from "vitest";
import { button, click, mountPanel, submit, type } from "./mount";
import { useTestRoot } from "../../support/reactRoot";
import {
  eventTime,
  eventsOn,
  makeEvent,
  monthGrid,
  step,
  timeOfDay,
  viewTitle,
  weekGrid,
} from "../../../src/panels/calendar/calendar";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/panels/calendar/CalendarPanel"));

const ymd = (d: Date) => `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;

describe("calendar dates", () => {
  it.each([
    [2026, 11, "2026-11-30", "2027-1-10"], // December 2026 starts on Monday 30 November
    [2026, 1, "2026-1-26", "2026-3-8"], // February 2026 begins on a Sunday
    [2027, 1, "2027-2-1", "2027-3-14"], // February 2027 begins on a Monday
  ])("month %i/%i: 42 days from %s to %s", (y, m, first, last) => {
    const days = monthGrid(new Date(y, m, 15));
    expect(days).toHaveLength(42);
    expect([ymd(days[0]), ymd(days[41])]).toEqual([first, last]);
    expect(days.every((d) => d.getHours() === 0)).toBe(true);
  });

  it("steps across the summer-time change by calendar days", () => {
    // Madrid moves its clocks on 29 March 2026.
    expect(weekGrid(new Date(2026, 2, 29)).map(ymd)).toEqual([
      "2026-3-23",
      "2026-3-24",
      "2026-3-25",
      "2026-3-26",
      "2026-3-27",
      "2026-3-28",
      "2026-3-29",
    ]);
    expect(ymd(step("week", new Date(2026, 2, 25), 1))).toBe("2026-4-1");
    expect(ymd(step("day", new Date(2026, 2, 29), 1))).toBe("2026-3-30");
    expect(ymd(step("month", new Date(2026, 0, 31), 1))).toBe("2026-2-1");
  });

  it("titles each view in Spanish", () => {
    const d = new Date(2026, 11, 16);
    expect(viewTitle("month", d)).toBe("Diciembre de 2026");
    expect(viewTitle("week", d)).toBe("Semana del 14 dic");
    expect(viewTitle("day", d)).toBe("Miércoles, 16 de diciembre");
  });

  it("puts a timeless event on its day only, as 'Todo', and sorts by start", () => {
    const day = new Date(2026, 11, 16);
    const late = makeEvent("  Cena ", day, "23:30")!;
    const early = makeEvent("Dentista", day, "09:00")!;
    const allDay = makeEvent("Vacaciones", day, "")!;
    expect(allDay).toMatchObject({ title: "Vacaciones", allDay: true, start: day.getTime() });
    expect(late).toMatchObject({ title: "Cena", allDay: false, start: new Date(2026, 11, 16, 23, 30).getTime() });
    const events = [late, allDay, early];
    expect(eventsOn(events, day).map(eventTime)).toEqual(["Todo", "09:00", "23:30"]);
    expect(eventsOn(events, new Date(2026, 11, 17))).toEqual([]);
    expect(eventsOn(events, new Date(2026, 11, 15))).toEqual([]);
    expect(makeEvent("   ", day, "10:00")).toBeNull();
    expect(makeEvent("x".repeat(250), day, "")!.title).toHaveLength(200);
  });

  it.each([
    ["", null],
    ["  ", null],
    ["9", 9 * 60],
    ["09:30", 9 * 60 + 30],
    [" 9.05 ", 9 * 60 + 5],
    ["23:59", 23 * 60 + 59],
    ["0:00", 0],
    ["24:00", "invalid"],
    ["12:60", "invalid"],
    ["9:3", "invalid"],
    ["12:30 pm", "invalid"],
    ["mediodía", "invalid"],
  ])("the typed time %j is %j", (text, minutes) => {
    expect(timeOfDay(text)).toBe(minutes);
  });

  it("never makes an event of a time it cannot read", () => {
    expect(makeEvent("Cena", new Date(2026, 11, 16), "9:3")).toBeNull();
  });
});

describe("calendar panel", () => {
  it("adds an event to the selected day, stores the list whole, and removes it", async () => {
    vi.setSystemTime(new Date(2026, 11, 13, 12, 0));
    const stored = [{ id: "ai-1-0", title: "Del chat", start: new Date(2026, 11, 20, 18, 0).getTime(), allDay: false }];
    localStorage.setItem("venno.calendar", JSON.stringify(stored));
    await mountPanel(page.root(), () => import("../../../src/panels/calendar/CalendarPanel"));
    const c = page.container();
    expect(c.querySelector(".cal-title")?.textContent).toBe("Diciembre de 2026");
    const days = [...c.querySelectorAll(".cal-day")];
    expect(days).toHaveLength(42);
    expect(days[0].getAttribute("data-day")).toBe("2026-11-30");
    expect(days[0].className).toContain("other");
    expect(c.querySelector(".cal-day.today")?.getAttribute("data-day")).toBe("2026-12-13");
    expect(c.querySelector(".cal-day[data-day='2026-12-20'] .cal-dot")).not.toBeNull();

    await click(c.querySelector(".cal-day[data-day='2026-12-16']"));
    expect(c.textContent).toContain("Sin eventos");
    await type(c.querySelector("input[placeholder='Nuevo evento']"), "Cena");
    await type(c.querySelector("input[aria-label=Hora]"), "21:15");
    await submit(c.querySelector("form.cal-add"));
    expect([...c.querySelectorAll(".cal-event")].map((e) => e.textContent)).toEqual(["21:15Cena"]);
    expect((c.querySelector("input[placeholder='Nuevo evento']") as HTMLInputElement).value).toBe("");
    const saved = JSON.parse(localStorage.getItem("venno.calendar")!);
    expect(saved).toEqual([
      stored[0],
      expect.objectContaining({ title: "Cena", allDay: false, start: new Date(2026, 11, 16, 21, 15).getTime() }),
    ]);

    await click(button(c, "Eliminar"));
    expect(c.textContent).toContain("Sin eventos");
    expect(JSON.parse(localStorage.getItem("venno.calendar")!)).toEqual(stored);
  });

  it("shows an empty time field as empty, and refuses a time it cannot read, keeping what was typed", async () => {
    vi.setSystemTime(new Date(2026, 11, 13, 12, 0));
    localStorage.removeItem("venno.calendar");
    await mountPanel(page.root(), () => import("../../../src/panels/calendar/CalendarPanel"));
    const c = page.container();
    const time = c.querySelector<HTMLInputElement>("input[aria-label=Hora]")!;
    expect([time.value, time.placeholder]).toEqual(["", "hh:mm"]);
    await type(c.querySelector("input[placeholder='Nuevo evento']"), "Cena");
    await type(time, "9:3");
    await submit(c.querySelector("form.cal-add"));
    expect(c.querySelectorAll(".cal-event")).toHaveLength(0);
    expect(localStorage.getItem("venno.calendar")).toBeNull();
    expect(c.querySelector(".cal-error")?.textContent).toBe(
      "Hora no válida: escribe hh:mm, o déjala vacía para todo el día",
    );
    expect([time.value, time.getAttribute("aria-invalid")]).toEqual(["9:3", "true"]);
    await type(time, "9:30");
    expect(c.querySelector(".cal-error")).toBeNull();
    await submit(c.querySelector("form.cal-add"));
    expect([...c.querySelectorAll(".cal-event")].map((e) => e.textContent)).toEqual(["09:30Cena"]);
  });

  it("moves by a week or a day in those views; 'Día' goes to the selected day", async () => {
    vi.setSystemTime(new Date(2026, 11, 13, 12, 0));
    localStorage.setItem("venno.calendar", "no es json");
    await mountPanel(page.root(), () => import("../../../src/panels/calendar/CalendarPanel"));
    const c = page.container();
    await click(button(c, "Semana"));
    expect(c.querySelector(".cal-title")?.textContent).toBe("Semana del 7 dic");
    expect(c.querySelectorAll(".cal-day")).toHaveLength(7);
    await click(button(c, "Siguiente"));
    expect(c.querySelector(".cal-title")?.textContent).toBe("Semana del 14 dic");
    await click(c.querySelector(".cal-day[data-day='2026-12-18']"));
    await click(button(c, "Día"));
    expect(c.querySelector(".cal-title")?.textContent).toBe("Viernes, 18 de diciembre");
    expect(c.querySelectorAll(".cal-day")).toHaveLength(0);
    await click(button(c, "Anterior"));
    expect(c.querySelector(".cal-title")?.textContent).toBe("Jueves, 17 de diciembre");
    expect(c.querySelector(".cal-list")?.textContent).toContain("Jueves, 17 de diciembre");
  });
});
