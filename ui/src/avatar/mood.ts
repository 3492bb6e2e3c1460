// The pill avatar's short-lived mood: set by whatever just happened, back to
// "idle" after a while; a newer mood replaces the pending return.
import { observable } from "../lib/observable";

export const expressions = [
  "idle",
  "listening",
  "thinking",
  "sending",
  "receiving",
  "talking",
  "happy",
  "surprised",
  "error",
  "sleep",
] as const;

export type Expression = (typeof expressions)[number];

export const avatarMood = observable<Expression>("idle");

let back: ReturnType<typeof setTimeout> | null = null;

export function setAvatarMood(expression: Expression, ms = 2200) {
  if (back !== null) clearTimeout(back);
  avatarMood.set(expression);
  back = setTimeout(() => {
    back = null;
    avatarMood.set("idle");
  }, ms);
}
