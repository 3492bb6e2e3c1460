// The texts the monitors panel shows for a record.
import type { MonitorRecord, MonitorStatus } from "./store";

export const NOT_CHECKED = "Sin comprobar aún";

/** Local hours, minutes and seconds, two digits each. */
export function clockWithSeconds(at: number): string {
  const d = new Date(at);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

/** Availability in percent, rounded to one decimal. */
export function availability(record: Pick<MonitorRecord, "upChecks" | "totalChecks">): number {
  if (!record.totalChecks) return 0;
  return Math.round((record.upChecks / record.totalChecks) * 1000) / 10;
}

export function statusLine(record: MonitorRecord | undefined): string {
  if (!record || !record.last) return NOT_CHECKED;
  const { last } = record;
  let text = "";
  if (last.httpCode !== null && last.httpCode !== undefined) text += `HTTP ${last.httpCode} · `;
  if (last.latencyMs !== null && last.latencyMs !== undefined) text += `${last.latencyMs} ms · `;
  text += `${availability(record)}% disp. · `;
  text += clockWithSeconds(record.lastCheck);
  if (last.error && record.status !== "online") text += " · " + [...last.error].slice(0, 60).join("");
  return text;
}

export const barColor: Record<MonitorStatus, string> = {
  online: "var(--ok)",
  offline: "var(--bad)",
  degraded: "var(--warn)",
  unknown: "var(--idle)",
};

/** A port as the form reads it: digits only, 1 to 65535. */
export function readPort(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 65535 ? n : null;
}

/** Eight random base-36 characters. */
export function newMonitorId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(bytes, (b) => (b % 36).toString(36)).join("");
}
