// Calendar events as replies write them, and their addition to the calendar
// panel's list.
import { asObject, asString } from "../lenientJson";

export interface CalendarEvent {
  title: string;
  date: string;
  time: string | null;
  allDay: boolean;
  location: string;
  notes: string;
}

export function readEvents(value: unknown): CalendarEvent[] {
  const list = Array.isArray(value)
    ? value
    : Array.isArray(asObject(value).events)
      ? (asObject(value).events as unknown[])
      : [value];
  return list
    .map(asObject)
    .filter((e) => asString(e.title) && /^\d{4}-\d{2}-\d{2}$/.test(asString(e.date)))
    .map((e) => ({
      title: asString(e.title),
      date: asString(e.date),
      time: /^\d{2}:\d{2}$/.test(asString(e.time)) ? asString(e.time) : null,
      allDay: e.allDay === true,
      location: asString(e.location),
      notes: asString(e.notes),
    }));
}

export function eventStart(e: CalendarEvent): Date {
  const [y, m, d] = e.date.split("-").map(Number);
  const [h, min] = (e.time ?? "00:00").split(":").map(Number);
  return new Date(y, m - 1, d, h, min);
}

/** Appends the events to the calendar panel's local list. */
export function addToCalendar(events: CalendarEvent[], now = Date.now()) {
  let list: unknown[] = [];
  try {
    const stored = JSON.parse(localStorage.getItem("venno.calendar") ?? "[]");
    if (Array.isArray(stored)) list = stored;
  } catch {
    // an unreadable list starts again
  }
  events.forEach((e, k) =>
    list.push({
      id: `ai-${now}-${k}`,
      title: e.title.slice(0, 120),
      start: eventStart(e).getTime(),
      allDay: e.time === null || e.allDay,
    }),
  );
  localStorage.setItem("venno.calendar", JSON.stringify(list));
}
