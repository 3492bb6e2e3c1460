// TeX formulas through KaTeX: untrusted commands off, sizes and macro
// expansion bounded, errors reported as the source with the message.
import type { KatexOptions } from "katex";
import { once, useLibrary } from "./lazy";
import { TrustedMarkup } from "./markup";

export const loadKatex = once(async () => {
  const [katex] = await Promise.all([import("katex"), import("katex/dist/katex.min.css")]);
  return katex.default;
});

const OPTIONS: KatexOptions = {
  throwOnError: true,
  trust: false,
  strict: false,
  output: "htmlAndMathml",
  maxSize: 20,
  maxExpand: 1000,
};

export function renderFormula(
  katex: { renderToString(tex: string, options: KatexOptions): string },
  tex: string,
  display: boolean,
): { html: string } | { error: string } {
  try {
    return { html: katex.renderToString(tex, { ...OPTIONS, displayMode: display }) };
  } catch (e) {
    return { error: e instanceof Error ? e.message : String(e) };
  }
}

export function Formula({ tex, display }: { tex: string; display: boolean }) {
  const loaded = useLibrary(loadKatex);
  if (loaded.state !== "ready") return <span className={"rich-math-source" + (display ? " display" : "")}>{tex}</span>;
  const out = renderFormula(loaded.lib, tex, display);
  if ("error" in out)
    return (
      <code className="rich-inline-code" title={out.error}>
        {tex}
      </code>
    );
  return <TrustedMarkup source="katex" as={display ? "div" : "span"} className="rich-math" html={out.html} />;
}
