// The pill avatar's passing expression, set on drops and news.
import { observable } from "../lib/observable";

export const avatarMood = observable<string>("idle");
let moodTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows the expression for a while; a newer call replaces the pending return to "idle". */
export function setAvatarMood(expression: string, ms = 2200): void {
  if (moodTimer !== null) clearTimeout(moodTimer);
  avatarMood.set(expression);
  moodTimer = setTimeout(() => {
    moodTimer = null;
    avatarMood.set("idle");
  }, ms);
}
