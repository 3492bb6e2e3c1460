// The launcher's logic: how well a name matches, the small calculator, the
// result list and the recently launched applications.
import type { AppEntry } from "../../ipc";

export type SearchResult =
  | { type: "app"; id: string; name: string; score: number }
  | { type: "module"; id: string; name: string; score: number }
  | { type: "calc"; value: string; score: number }
  | { type: "web"; q: string };

export const RECENT_KEY = "venno.search.recent";
export const MAX_RECENTS = 12;
export const WEB_SEARCH = "https://www.google.com/search?q=";

/** How well a name matches the (lower-case) query; −1 when it does not. */
export function matchScore(name: string, q: string): number {
  const n = name.toLowerCase();
  if (q === "") return 0;
  if (n === q) return 100;
  if (n.startsWith(q)) return 80 - 0.1 * n.length;
  const words = n.split(/[\s\-_.]+/).filter((w) => w !== "");
  if (words.some((w) => w.startsWith(q))) return 60;
  if (
    words
      .map((w) => Array.from(w)[0])
      .join("")
      .startsWith(q)
  )
    return 50;
  if (n.includes(q)) return 40;
  const wanted = Array.from(q);
  let next = 0;
  for (const c of n) if (next < wanted.length && c === wanted[next]) next++;
  return next === wanted.length ? 20 : -1;
}

// Nesting deeper than this is not arithmetic anyone types: no value.
const MAX_DEPTH = 200;

class Parser {
  private at = 0;
  private depth = 0;
  constructor(private readonly s: string) {}

  parse(): number | null {
    const v = this.sum();
    return v !== null && this.at === this.s.length ? v : null;
  }

  private enter(): boolean {
    return ++this.depth <= MAX_DEPTH;
  }

  private sum(): number | null {
    if (!this.enter()) return null;
    let v = this.product();
    while (v !== null && (this.s[this.at] === "+" || this.s[this.at] === "-")) {
      const op = this.s[this.at++];
      const r = this.product();
      v = r === null ? null : op === "+" ? v + r : v - r;
    }
    this.depth--;
    return v;
  }

  private product(): number | null {
    let v = this.power();
    while (v !== null && (this.s[this.at] === "*" || this.s[this.at] === "/")) {
      const op = this.s[this.at++];
      const r = this.power();
      v = r === null ? null : op === "*" ? v * r : v / r;
    }
    return v;
  }

  private power(): number | null {
    if (!this.enter()) return null;
    const base = this.operand();
    let v = base;
    if (base !== null && this.s[this.at] === "^") {
      this.at++;
      const exp = this.power();
      v = exp === null ? null : Math.pow(base, exp);
    }
    this.depth--;
    return v;
  }

  private operand(): number | null {
    if (!this.enter()) return null;
    let v: number | null;
    const c = this.s[this.at];
    if (c === "(") {
      this.at++;
      v = this.sum();
      if (v !== null && this.s[this.at] === ")") {
        this.at++;
        v = this.percent(v);
      } else {
        v = null;
      }
    } else if (c === "-") {
      this.at++;
      const inner = this.operand();
      v = inner === null ? null : -inner;
    } else {
      v = this.number();
    }
    this.depth--;
    return v;
  }

  private number(): number | null {
    const m = /^[0-9]+(\.[0-9]+)?/.exec(this.s.slice(this.at));
    if (!m) return null;
    this.at += m[0].length;
    return this.percent(Number(m[0]));
  }

  private percent(v: number): number {
    if (this.s[this.at] !== "%") return v;
    this.at++;
    return v / 100;
  }
}

/** The arithmetic's value as text (10 decimals at most), or null when the text is not arithmetic. */
export function evaluateExpression(text: string): string | null {
  try {
    if (!/^[0-9\s+\-*/().,%^]*$/.test(text) || !/[0-9]/.test(text) || !/[+\-*/%^]/.test(text)) return null;
    const v = new Parser(text.replace(/\s+/g, "").replace(/,/g, ".")).parse();
    if (v === null || !Number.isFinite(v)) return null;
    if (Math.abs(v) >= 1e21) return String(v);
    const fixed = v.toFixed(10).replace(/\.?0+$/, "");
    return fixed === "-0" ? "0" : fixed;
  } catch {
    return null;
  }
}

export interface ModuleRow {
  id: string;
  name: string;
}

/** The rows for the text, as the panel lists them (the web row last). */
export function buildResults(
  text: string,
  apps: AppEntry[] | null,
  recents: string[],
  modules: ModuleRow[],
): SearchResult[] {
  if (apps === null) return [];
  const trimmed = text.trim();
  if (trimmed === "") {
    const byId = new Map(apps.map((a) => [a.id, a]));
    const out: SearchResult[] = [];
    for (const id of recents) {
      const app = byId.get(id);
      if (app) out.push({ type: "app", id, name: app.name, score: 0 });
      if (out.length === 8) break;
    }
    return out;
  }
  const q = trimmed.toLowerCase();
  const scored: Exclude<SearchResult, { type: "web" }>[] = [];
  const value = evaluateExpression(q);
  if (value !== null) scored.push({ type: "calc", value, score: 200 });
  const recent = new Set(recents);
  for (const app of apps) {
    const s = matchScore(app.name, q);
    if (s >= 0) scored.push({ type: "app", id: app.id, name: app.name, score: s + (recent.has(app.id) ? 15 : 0) });
  }
  for (const m of modules) {
    if (m.id === "search") continue;
    const s = matchScore(m.name, q);
    if (s >= 0) scored.push({ type: "module", id: m.id, name: m.name, score: s - 5 });
  }
  // Array sort is stable: equal scores keep the order above.
  scored.sort((a, b) => b.score - a.score);
  const strong = scored.filter((r) => r.score >= 40);
  const kept = (strong.length >= 3 ? strong : scored).slice(0, 9);
  return [...kept, { type: "web", q: trimmed }];
}

export function readRecents(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === "string").slice(0, MAX_RECENTS) : [];
  } catch {
    return [];
  }
}

/** The recents with `id` first, stored; answers the new list. */
export function pushRecent(recents: string[], id: string): string[] {
  const next = [id, ...recents.filter((r) => r !== id)].slice(0, MAX_RECENTS);
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(next));
  } catch {
    // Storage refused: the list still holds for this opening.
  }
  return next;
}

export function webSearchUrl(text: string): string {
  return WEB_SEARCH + encodeURIComponent(text);
}
