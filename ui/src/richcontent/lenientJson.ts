// JSON as assistants write it: standard first, then once more without line
// comments and trailing commas.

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
