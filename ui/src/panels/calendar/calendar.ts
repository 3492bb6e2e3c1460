// Local dates for the calendar: Monday-first grids, titles, and the events
// kept in web storage under "venno.calendar" (the chat's calendar blocks
// append to the same list).
import { randomId } from "../../lib/randomId";
import { capitalise, formatClock } from "../format";

export interface CalendarEvent {
  id: string;
  title: string;
  start: number;
  allDay: boolean;
}

export const CALENDAR_KEY = "venno.calendar";
export const MAX_TITLE = 200;

export type View = "day" | "week" | "month";

/** Local midnight of the day `at` falls on. */
export function dayOf(at: Date | number): Date {
  const d = new Date(at);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

/** The date `n` days later, by calendar days (safe across summer-time changes). */
export function addDays(d: Date, n: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
}

export function addMonths(d: Date, n: number): Date {
  // Day 1 of the target month, so 31 January never slides into March.
  return new Date(d.getFullYear(), d.getMonth() + n, 1);
}

export function sameDay(a: Date | number, b: Date | number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

/** The Monday on or before the day. */
export function mondayOf(d: Date): Date {
  return addDays(dayOf(d), -((d.getDay() + 6) % 7));
}

/** 42 days from the Monday on or before the first of the cursor's month. */
export function monthGrid(cursor: Date): Date[] {
  const first = mondayOf(new Date(cursor.getFullYear(), cursor.getMonth(), 1));
  return Array.from({ length: 42 }, (_, i) => addDays(first, i));
}

export function weekGrid(cursor: Date): Date[] {
  const first = mondayOf(cursor);
  return Array.from({ length: 7 }, (_, i) => addDays(first, i));
}

export function step(view: View, cursor: Date, dir: 1 | -1): Date {
  if (view === "month") return addMonths(cursor, dir);
  return addDays(cursor, view === "week" ? 7 * dir : dir);
}

const monthYear = new Intl.DateTimeFormat("es-ES", { month: "long", year: "numeric" });
const dayShortMonth = new Intl.DateTimeFormat("es-ES", { day: "numeric", month: "short" });
const dayLong = new Intl.DateTimeFormat("es-ES", { weekday: "long", day: "numeric", month: "long" });

export function viewTitle(view: View, cursor: Date): string {
  if (view === "month") return capitalise(monthYear.format(cursor));
  if (view === "week") return "Semana del " + dayShortMonth.format(mondayOf(cursor)).replace(".", "");
  return capitalise(dayLong.format(cursor));
}

/** "Domingo, 13 de diciembre". */
export function dayHeading(d: Date): string {
  return capitalise(dayLong.format(d));
}

export function eventsOn(events: readonly CalendarEvent[], day: Date): CalendarEvent[] {
  return events.filter((e) => sameDay(e.start, day)).sort((a, b) => a.start - b.start);
}

/** "Todo" for all-day events, else local hours:minutes. */
export function eventTime(e: CalendarEvent): string {
  return e.allDay ? "Todo" : formatClock(e.start);
}

/**
 * Minutes after midnight of a typed time ("9", "09", "9:30", "09.30"); null
 * for a blank field; "invalid" for anything else, which must never be read as
 * another time or as no time at all.
 */
export function timeOfDay(text: string): number | null | "invalid" {
  const typed = text.trim();
  if (!typed) return null;
  const match = /^(\d{1,2})(?:[:.](\d{2}))?$/.exec(typed);
  if (!match) return "invalid";
  const hours = Number(match[1]);
  const minutes = Number(match[2] ?? 0);
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : "invalid";
}

/** A new event on `day` at the typed time (midnight and all day without one); null for a blank title or a bad time. */
export function makeEvent(title: string, day: Date, time: string): CalendarEvent | null {
  const text = title.trim().slice(0, MAX_TITLE);
  const at = timeOfDay(time);
  if (!text || at === "invalid") return null;
  const minutes = at ?? 0;
  const start = new Date(day.getFullYear(), day.getMonth(), day.getDate(), Math.floor(minutes / 60), minutes % 60);
  return { id: randomId(), title: text, start: start.getTime(), allDay: at === null };
}

function isEvent(v: unknown): v is CalendarEvent {
  if (!v || typeof v !== "object") return false;
  const e = v as Record<string, unknown>;
  return (
    typeof e.id === "string" && typeof e.title === "string" && typeof e.start === "number" && Number.isFinite(e.start)
  );
}

export function readEvents(storage: Storage = localStorage): CalendarEvent[] {
  try {
    const list = JSON.parse(storage.getItem(CALENDAR_KEY) ?? "[]");
    return Array.isArray(list) ? list.filter(isEvent).map((e) => ({ ...e, allDay: e.allDay === true })) : [];
  } catch {
    return [];
  }
}

export function writeEvents(events: readonly CalendarEvent[], storage: Storage = localStorage): void {
  try {
    storage.setItem(CALENDAR_KEY, JSON.stringify(events));
  } catch {
    // Full or unavailable storage: the list stays in the panel until the next change.
  }
}
