// Only the plugin's own page may use its bridge. A frame keeps its window when
// its page navigates it elsewhere, and every page the frame can hold (the
// preview server's pages, about:blank) is sandboxed alike, so neither the
// message's window nor its origin tells them apart. So the page the island
// hands the preview server carries a secret of this opening and a small
// script that answers the panel's checks with it; the bridge acts on a
// request, and pushes, only once the page in the frame has answered one.

/** 128 random bits in hexadecimal. */
export function pageSecret(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * Put before the plugin's own markup, so it runs before any script of the
 * plugin: it keeps the parent window as it was, and answers a check only
 * when the check comes from there.
 */
export function guardScript(secret: string): string {
  return (
    "<script>(()=>{const p=parent,k=" +
    JSON.stringify(secret) +
    ';addEventListener("message",(e)=>{const d=e.data;' +
    'if(e.source===p&&d&&typeof d.vennoCheck==="number")p.postMessage({vennoCheck:d.vennoCheck,vennoPage:k},"*")})})()' +
    "</script>"
  );
}

interface Answer {
  check: number;
  secret: unknown;
}

function asAnswer(data: unknown): Answer | null {
  if (typeof data !== "object" || data === null) return null;
  const m = data as Record<string, unknown>;
  return typeof m.vennoCheck === "number" ? { check: m.vennoCheck, secret: m.vennoPage } : null;
}

/** Checks waiting for their answer at most: a page that never answers cannot pile them up. */
const WAITING_MAX = 64;

export interface PageChecks {
  /** Runs `then` once the frame's page has answered a check with the secret; never for another page. */
  whenOwnPage(then: () => void): void;
  /** Takes a check's answer; false for any other message. */
  answer(data: unknown): boolean;
}

/** `ask` posts a check to the frame's current page. An empty secret passes no check. */
export function pageChecks(secret: string, ask: (check: { vennoCheck: number }) => void): PageChecks {
  let last = 0;
  const waiting = new Map<number, () => void>();
  return {
    whenOwnPage(then) {
      if (!secret) return;
      if (waiting.size >= WAITING_MAX) waiting.delete(waiting.keys().next().value as number);
      waiting.set(++last, then);
      ask({ vennoCheck: last });
    },
    answer(data) {
      const answer = asAnswer(data);
      if (!answer) return false;
      const then = waiting.get(answer.check);
      waiting.delete(answer.check);
      if (then && answer.secret === secret) then();
      return true;
    },
  };
}
