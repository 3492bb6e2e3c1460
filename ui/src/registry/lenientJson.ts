// JSON as assistants write it: standard first, then once more without line
// comments and trailing commas; and readers of the loosely typed values it gives.

export type LenientJson = { ok: true; value: unknown } | { ok: false; error: string };

const LINE_COMMENT = /(^|[\s,[{])\/\/[^\n]*/g;
const TRAILING_COMMA = /,(\s*[}\]])/g;

export function parseLenientJson(text: string): LenientJson {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    // tried again below
  }
  try {
    return { ok: true, value: JSON.parse(text.replace(LINE_COMMENT, "$1").replace(TRAILING_COMMA, "$1")) };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/** An object's fields, or none when the value is not a plain object. */
export const asObject = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** A string, or "" for anything else. */
export const asString = (v: unknown) => (typeof v === "string" ? v : "");
