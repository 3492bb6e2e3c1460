// The avatar's passing mood, set by the shell on drops and news.
import { observable } from "../lib/observable";

export type AvatarMood = "surprised" | "happy" | null;

export const avatarMood = observable<AvatarMood>(null);
let moodTimer: ReturnType<typeof setTimeout> | null = null;

export function setAvatarMood(mood: AvatarMood, ms: number): void {
  if (moodTimer !== null) clearTimeout(moodTimer);
  avatarMood.set(mood);
  moodTimer = setTimeout(() => {
    moodTimer = null;
    avatarMood.set(null);
  }, ms);
}
