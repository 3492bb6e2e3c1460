// Byte counts as the island prints them.
const UNITS = ["KB", "MB", "GB", "TB"];

export function formatBytes(n: number): string {
  if (!(n >= 1024)) return `${Math.max(0, Math.round(n || 0))} B`;
  let v = n;
  let unit = -1;
  while (v >= 1024 && unit < UNITS.length - 1) {
    v /= 1024;
    unit++;
  }
  return `${v < 100 ? v.toFixed(1) : Math.round(v)} ${UNITS[unit]}`;
}
