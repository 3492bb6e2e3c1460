// Code drawn as rows, highlighted once the highlighter has loaded and plain
// until then (or when it fails).
import { useMemo } from "react";
import { highlightLines, loadHighlighter } from "./highlight";
import { useLibrary } from "./lazy";
import { TrustedMarkup } from "./markup";

export function CodeLines({
  code,
  lang,
  numbers,
  limit,
}: {
  code: string;
  lang: string;
  numbers: boolean;
  limit?: number;
}) {
  const loaded = useLibrary(loadHighlighter);
  const rows = useMemo(() => {
    if (loaded.state !== "ready") return null;
    try {
      return highlightLines(loaded.lib, code, lang).rows;
    } catch {
      return null;
    }
  }, [loaded, code, lang]);
  const plain = code.split("\n");
  const count = limit === undefined ? plain.length : Math.min(limit, plain.length);
  const items = [];
  for (let k = 0; k < count; k++) {
    items.push(
      <div className="rich-code-row" key={k}>
        {numbers && <span className="rich-code-num">{k + 1}</span>}
        {rows ? (
          <TrustedMarkup source="highlight" className="rich-code-text" html={rows[k] ?? ""} />
        ) : (
          <span className="rich-code-text">{plain[k]}</span>
        )}
      </div>,
    );
  }
  return (
    <pre className="rich-code" data-language={lang}>
      {items}
    </pre>
  );
}
