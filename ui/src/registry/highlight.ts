// Syntax highlighting as one row of markup per source line. The highlighter's
// output holds only its own token spans and escaped text; a span that runs
// across a line break is closed at the end of the line and opened again on
// the next, so every row is well-formed by itself.
import { once } from "./lazy";

type Hljs = typeof import("highlight.js").default;

export const loadHighlighter = once(async (): Promise<Hljs> => {
  const [{ default: hljs }, { default: powershell }] = await Promise.all([
    import("highlight.js/lib/common"),
    import("highlight.js/lib/languages/powershell"),
  ]);
  if (!hljs.getLanguage("powershell")) hljs.registerLanguage("powershell", powershell);
  return hljs;
});

const MAPPED: Record<string, string> = { jsx: "javascript", tsx: "typescript", svg: "xml" };

export function highlightLines(hljs: Hljs, code: string, lang: string): { rows: string[]; language: string } {
  const wanted = MAPPED[lang] ?? lang;
  const result =
    wanted && hljs.getLanguage(wanted)
      ? hljs.highlight(code, { language: wanted, ignoreIllegals: true })
      : hljs.highlightAuto(code.slice(0, 20_000));
  const html = result.value;
  // Auto-detection sees only the first 20,000 characters; the rest stays plain.
  const rows = splitRows(wanted && hljs.getLanguage(wanted) ? html : html + escapeHtml(code.slice(20_000)));
  return { rows, language: result.language ?? wanted };
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

const TAG = /<span class="[^"<>]*">|<\/span>/g;

export function splitRows(html: string): string[] {
  const rows: string[] = [];
  const open: string[] = [];
  let row = "";
  let at = 0;
  const text = (chunk: string) => {
    const parts = chunk.split("\n");
    parts.forEach((part, k) => {
      if (k > 0) {
        rows.push(row + "</span>".repeat(open.length));
        row = open.join("");
      }
      row += part;
    });
  };
  for (const m of html.matchAll(TAG)) {
    text(html.slice(at, m.index));
    if (m[0] === "</span>") open.pop();
    else open.push(m[0]);
    row += m[0];
    at = m.index + m[0].length;
  }
  text(html.slice(at));
  rows.push(row + "</span>".repeat(open.length));
  return rows;
}
