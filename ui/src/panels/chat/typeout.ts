// How a reply types out: cut into word tokens, each given a share of the time
// by its weight (pauses after sentences, code flying by).

export const TYPEOUT_MIN_MS = 450;
export const TYPEOUT_MAX_MS = 3500;
export const TYPEOUT_MS_PER_CHAR = 11;

export interface TypeoutPlan {
  text: string;
  tokens: string[];
  /** Where in the text token i ends. */
  cuts: number[];
  /** Running sums of the weights: ends[i] is where token i is complete. */
  ends: number[];
  totalMs: number;
}

/** Leading white space plus a run of non-space; the whole text when it has none. */
export function tokenize(text: string): string[] {
  const tokens = text.match(/\s*\S+/g) ?? [];
  if (tokens.length === 0) return [text];
  // Trailing white space stays with the last token so the whole text is shown.
  const joined = tokens.join("");
  if (joined.length < text.length) tokens[tokens.length - 1] += text.slice(joined.length);
  return tokens;
}

export function tokenWeights(tokens: readonly string[]): number[] {
  let inCode = false;
  return tokens.map((token) => {
    if (token.includes("```")) inCode = !inCode;
    let w = inCode ? 0.25 : 1;
    const word = token.trimEnd();
    if (/[.!?…:]$/.test(word)) w += 4;
    else if (/[,;]$/.test(word)) w += 1.6;
    if (/\n\S/.test(token)) w += 1.5;
    return w;
  });
}

export function typeoutMs(text: string): number {
  return Math.min(TYPEOUT_MAX_MS, Math.max(TYPEOUT_MIN_MS, TYPEOUT_MS_PER_CHAR * [...text].length));
}

export function typeoutPlan(text: string): TypeoutPlan {
  const tokens = tokenize(text);
  const ends: number[] = [];
  let sum = 0;
  for (const w of tokenWeights(tokens)) ends.push((sum += w));
  const cuts: number[] = [];
  let at = 0;
  for (const t of tokens) cuts.push((at += t.length));
  return { text, tokens, cuts, ends, totalMs: typeoutMs(text) };
}

/** How many whole tokens fit the time elapsed. */
export function tokensShown(plan: TypeoutPlan, elapsedMs: number): number {
  const total = plan.ends[plan.ends.length - 1] ?? 0;
  if (elapsedMs >= plan.totalMs || total === 0) return plan.tokens.length;
  const reached = (Math.max(0, elapsedMs) / plan.totalMs) * total;
  // The ends grow: find the first that lies beyond what was reached.
  let lo = 0;
  let hi = plan.ends.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (plan.ends[mid] <= reached) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The prefix of the text made of the first `count` tokens. */
export function shownPrefix(plan: TypeoutPlan, count: number): string {
  return count <= 0 ? "" : plan.text.slice(0, plan.cuts[Math.min(count, plan.cuts.length) - 1]);
}
