/** A random id of base-36 digits, for things the page names itself (timers, events). */
export function randomId(): string {
  return Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
}
