// Dates of the task panel: the list's short due time and the editor's local
// date-and-time fields.

const dueFormat = new Intl.DateTimeFormat(undefined, {
  day: "2-digit",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

export function formatDue(at: number): string {
  return dueFormat.format(at);
}

/** Unix ms → "YYYY-MM-DDTHH:MM" in local time; "" for none. */
export function toLocalInput(at: number | null): string {
  if (at === null || !Number.isFinite(at)) return "";
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** A local date-and-time field's value → Unix ms; null when empty or unreadable. */
export function fromLocalInput(value: string): number | null {
  const m = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value.trim());
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  const at = new Date(y, mo - 1, d, h, mi).getTime();
  return Number.isFinite(at) ? at : null;
}
