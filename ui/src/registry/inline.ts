// The inline grammar: code, math, emphasis, links and bare addresses within
// one line. The scanner moves left to right and looks each delimiter up in a
// forward cache, so a line full of unmatched marks stays linear.
import { safeUrl } from "./safeUrl";

export type Inline =
  | { t: "text"; v: string }
  | { t: "code"; v: string }
  | { t: "math"; v: string }
  | { t: "bold" | "strike" | "underline" | "italic"; c: Inline[] }
  | { t: "link"; label: string; href: string }
  | { t: "url"; href: string; label: string };

export const MAX_INLINE_MATCHES = 5000;

const WORD = /[\p{L}\p{N}]/u;
const BARE = /^https:\/\/[^\s<>()]*[^\s<>().,;:!?]/i;
const ANGLE = /^<(https:\/\/[^\s<>]+)>/i;
const LINK = /^\[([^\]\n]*)\]\(([^\s)]+)\)/;

interface Budget {
  left: number;
}

export function parseInline(text: string, budget: Budget = { left: MAX_INLINE_MATCHES }): Inline[] {
  const out: Inline[] = [];
  // next[c]: the cached position of the next c at or after a position.
  const next = new Map<string, [number, number]>();
  const nextOf = (c: string, from: number) => {
    const cached = next.get(c);
    if (cached && cached[0] <= from && (cached[1] >= from || cached[1] === -1)) return cached[1];
    const at = text.indexOf(c, from);
    next.set(c, [from, at]);
    return at;
  };
  const isWord = (i: number) => i >= 0 && i < text.length && WORD.test(text[i]);

  let plainFrom = 0;
  let i = 0;
  const emit = (token: Inline, end: number) => {
    if (i > plainFrom) out.push({ t: "text", v: text.slice(plainFrom, i) });
    out.push(token);
    budget.left--;
    i = end;
    plainFrom = end;
  };
  const pair = (mark: string, from: number): number => {
    // the closing mark after from, with no single mark char of it inside
    const j = nextOf(mark[0], from);
    if (j < 0) return -1;
    return text.startsWith(mark, j) ? j : -1;
  };

  while (i < text.length && budget.left > 0) {
    const c = text[i];
    if (c === "`") {
      const j = nextOf("`", i + 1);
      if (j > i + 1 && !text.slice(i + 1, j).includes("\n")) {
        emit({ t: "code", v: text.slice(i + 1, j) }, j + 1);
        continue;
      }
    } else if (c === "$") {
      const j = nextOf("$", i + 1);
      if (j > i + 2) {
        const inner = text.slice(i + 1, j);
        if (!inner.includes("\n") && !/\s/.test(inner[0]) && !/\s/.test(inner[inner.length - 1])) {
          emit({ t: "math", v: inner }, j + 1);
          continue;
        }
      }
    } else if (c === "*" || c === "_") {
      const double = text[i + 1] === c;
      const edgeOk = c === "*" || !isWord(i - 1);
      if (double && edgeOk) {
        const j = pair(c + c, i + 2);
        if (j > i + 2 && (c === "*" || !isWord(j + 2)) && !text.slice(i + 2, j).includes("\n")) {
          emit({ t: "bold", c: parseInline(text.slice(i + 2, j), budget) }, j + 2);
          continue;
        }
      } else if (!double && edgeOk && text[i - 1] !== c) {
        const j = nextOf(c, i + 1);
        if (j > i + 1 && !/\s/.test(text[i + 1]) && (c === "*" || !isWord(j + 1))) {
          emit({ t: "italic", c: parseInline(text.slice(i + 1, j), budget) }, j + 1);
          continue;
        }
      }
    } else if (c === "~" || c === "+") {
      if (text[i + 1] === c) {
        const j = pair(c + c, i + 2);
        if (j > i + 2 && !text.slice(i + 2, j).includes("\n")) {
          const t = c === "~" ? "strike" : "underline";
          emit({ t, c: parseInline(text.slice(i + 2, j), budget) }, j + 2);
          continue;
        }
      }
    } else if (c === "[") {
      const m = LINK.exec(text.slice(i, i + 4096));
      if (m) {
        const href = safeUrl(m[2]);
        emit(href ? { t: "link", label: m[1], href } : { t: "text", v: m[1] }, i + m[0].length);
        continue;
      }
    } else if (c === "<") {
      const m = ANGLE.exec(text.slice(i, i + 4096));
      const href = m ? safeUrl(m[1]) : null;
      if (m && href) {
        emit({ t: "url", href, label: m[1].slice(8) }, i + m[0].length);
        continue;
      }
    } else if ((c === "h" || c === "H") && text.startsWith("ttps://", i + 1)) {
      const m = BARE.exec(text.slice(i, i + 4096));
      const href = m ? safeUrl(m[0]) : null;
      if (m && href) {
        emit({ t: "url", href, label: m[0].slice(8) }, i + m[0].length);
        continue;
      }
    }
    i++;
  }
  if (plainFrom < text.length) out.push({ t: "text", v: text.slice(plainFrom) });
  return out;
}
