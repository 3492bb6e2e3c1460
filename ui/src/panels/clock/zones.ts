// Time in the user's world zones, written with the platform's zone data.
import { capitalise } from "../format";

/** The place part of a zone name: "America/New_York" → "New York". */
export function zoneName(zone: string): string {
  return zone.slice(zone.lastIndexOf("/") + 1).replace(/_/g, " ");
}

/** Hours and minutes in the zone, or null when the zone is not known. */
export function timeIn(zone: string, at: number, h24: boolean): string | null {
  try {
    return new Intl.DateTimeFormat("es-ES", {
      timeZone: zone,
      hour: "2-digit",
      minute: "2-digit",
      hour12: !h24,
    }).format(at);
  } catch {
    return null;
  }
}

export function localTime(at: number, h24: boolean): string {
  return new Intl.DateTimeFormat("es-ES", {
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    hour12: !h24,
  }).format(at);
}

/** "Domingo, 13 de diciembre de 2026". */
export function longDate(at: number): string {
  return capitalise(
    new Intl.DateTimeFormat("es-ES", { weekday: "long", day: "numeric", month: "long", year: "numeric" }).format(at),
  );
}

export const zoneSuggestions = [
  "Europe/London",
  "America/New_York",
  "America/Mexico_City",
  "America/Bogota",
  "America/Buenos_Aires",
  "Asia/Tokyo",
  "Asia/Shanghai",
  "Australia/Sydney",
  "UTC",
];
