// What the core would refuse unread in a call's JSON text, measured before
// it is posted so such a call fails at once instead of waiting for a reply
// that never comes. Only string indexing and comparison are used, which no
// page script can replace; the one method is passed in, captured at install.
import { MAX_MESSAGE_BYTES, MAX_MESSAGE_DEPTH } from "./protocol";

type IndexOf = (this: string, search: string, from?: number) => number;

/** Whether the UTF-8 form of `text` is longer than `limit` bytes. */
function longerThan(text: string, limit: number): boolean {
  // Every UTF-16 unit takes one to three bytes (a surrogate pair four).
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    bytes += c < "\u0080" ? 1 : c < "\u0800" || (c >= "\ud800" && c <= "\udfff") ? 2 : 3;
    if (bytes > limit) return true;
  }
  return false;
}

/**
 * Whether JSON text nests arrays and objects deeper than `limit`, counted as
 * the core counts it. String contents are skipped a quote at a time, so a
 * call carrying a large text costs little.
 */
function deeperThan(text: string, limit: number, indexOf: IndexOf, apply: typeof Reflect.apply): boolean {
  if (text.length < 2 * (limit + 1)) return false;
  let depth = 0;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '"') {
      // To the closing quote: the next one not escaped by an odd run of backslashes.
      let end = i;
      for (;;) {
        end = apply(indexOf, text, ['"', end + 1]) as number;
        if (end < 0) return false;
        let slashes = 0;
        while (text[end - 1 - slashes] === "\\") slashes++;
        if (slashes % 2 === 0) break;
      }
      i = end + 1;
      continue;
    }
    if (c === "[" || c === "{") {
      if (++depth > limit) return true;
    } else if (c === "]" || c === "}") {
      depth--;
    }
    i++;
  }
  return false;
}

/** Why the core would refuse this message unread, or null when it would read it. */
export function messageRefusal(text: string, indexOf: IndexOf, apply: typeof Reflect.apply): string | null {
  if (longerThan(text, MAX_MESSAGE_BYTES)) return "mensaje demasiado grande (más de 64 MB)";
  if (deeperThan(text, MAX_MESSAGE_DEPTH, indexOf, apply))
    return `argumentos anidados a más de ${MAX_MESSAGE_DEPTH - 1} niveles`;
  return null;
}
