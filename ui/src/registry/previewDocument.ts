// One self-contained HTML document for a preview: a page with its style
// sheets and scripts, an SVG, or a JSX/TSX component run by the vendored
// runtime. The document only ever runs in the preview server's sandboxed frame.

export interface PreviewSource {
  css: string[];
  js: string[];
  html?: string;
  svg?: string;
  component?: { code: string; lang: "jsx" | "tsx" };
}

const HEAD_META = '<meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">';

// Window errors show at the end of the page, as text.
const ERROR_SCRIPT = `<script>window.addEventListener("error",function(e){var p=document.createElement("pre");p.style.cssText="color:#f87171;font:12px monospace;white-space:pre-wrap;word-break:break-word";p.textContent=String(e.message).replace(/</g,"\\u003c");(document.body||document.documentElement).appendChild(p);});</script>`;

/** Text placed inside a script element cannot end it or open a comment there. */
export function scriptSafe(text: string): string {
  return text.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
}

function styles(css: string[]): string {
  return css.map((c) => `<style>${c.replace(/<\/(style)/gi, "<\\/$1")}</style>`).join("\n");
}

const REACT_IMPORT = /^\s*import\s[^;]*?from\s*["'](?:react|react-dom|react-dom\/client)["'];?\s*$/;

/** Component code prepared for the runtime, and the name to render when nothing is exported by default. */
export function prepareComponent(code: string): { code: string; name: string } {
  const lines = code
    .split("\n")
    .filter((l) => !REACT_IMPORT.test(l))
    .map((l) =>
      l
        .replace(/export\s+default\s+function\s+([A-Za-z_$][\w$]*)/, "function $1")
        .replace(/^(\s*)export\s+default\s+([A-Za-z_$][\w$]*)\s*;\s*$/, "$1const __Default = $2;")
        .replace(/export\s+default\s+/, "const __Default = "),
    );
  const prepared = lines.join("\n");
  const fn = /\bfunction\s+([A-Z][\w$]*)/.exec(prepared);
  const constant = /\bconst\s+([A-Z][\w$]*)\s*=/.exec(prepared.replace(/const __Default =/g, ""));
  return { code: prepared, name: fn?.[1] ?? constant?.[1] ?? "App" };
}

export function buildPreviewDocument(source: PreviewSource, runtime = ""): string {
  const css = styles(source.css);
  if (source.component) {
    const { code, name } = prepareComponent(source.component.code);
    // The code travels as JSON inside a data script: "<" is escaped, so
    // nothing in it can close the element or start markup.
    const data = JSON.stringify({ code, lang: source.component.lang, name }).replace(/</g, "\\u003c");
    return [
      "<!doctype html>",
      `<html><head>${HEAD_META}`,
      css,
      ERROR_SCRIPT,
      `<script>${scriptSafe(runtime)}</script>`,
      '</head><body><div id="root"></div>',
      `<script type="application/json" id="venno-component">${data}</script>`,
      '<script>window.__vennoPreview.run(JSON.parse(document.getElementById("venno-component").textContent));</script>',
      "</body></html>",
    ].join("\n");
  }
  if (source.svg !== undefined && source.html === undefined) {
    return [
      "<!doctype html>",
      `<html><head>${HEAD_META}`,
      css,
      "<style>body{margin:0;min-height:100vh;display:grid;place-items:center}</style>",
      "</head><body>",
      source.svg,
      "</body></html>",
    ].join("\n");
  }
  const scripts = source.js.map((s) => `<script>${scriptSafe(s)}</script>`).join("\n");
  let page =
    source.html ?? '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="app"></div></body></html>';
  if (!/<html[\s>]/i.test(page)) {
    page = `<!doctype html><html><head>${HEAD_META}</head><body>\n${page}\n</body></html>`;
  }
  const headInsert = ERROR_SCRIPT + "\n" + css;
  const headClose = page.search(/<\/head>/i);
  page = headClose >= 0 ? page.slice(0, headClose) + headInsert + page.slice(headClose) : headInsert + page;
  const bodyClose = page.toLowerCase().lastIndexOf("</body>");
  page = bodyClose >= 0 ? page.slice(0, bodyClose) + scripts + page.slice(bodyClose) : page + scripts;
  return page;
}
