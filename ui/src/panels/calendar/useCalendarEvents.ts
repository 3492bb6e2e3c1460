// The calendar's events: read when the panel opens, written whole after each change.
import { useCallback, useState } from "react";
import { readEvents, writeEvents, type CalendarEvent } from "./calendar";

export function useCalendarEvents() {
  const [events, setEvents] = useState<CalendarEvent[]>(() => readEvents());
  const change = useCallback((fn: (list: CalendarEvent[]) => CalendarEvent[]) => {
    setEvents((list) => {
      const next = fn(list);
      writeEvents(next);
      return next;
    });
  }, []);
  return {
    events,
    add: (e: CalendarEvent) => change((list) => [...list, e]),
    remove: (id: string) => change((list) => list.filter((e) => e.id !== id)),
  };
}
