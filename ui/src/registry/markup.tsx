// The only place where markup built by a library reaches the page: KaTeX's
// formulas, the highlighter's token spans and Mermaid's strict-mode SVG.
// Every other view draws text as text.
import type { CSSProperties } from "react";

export type TrustedMarkupSource = "katex" | "highlight" | "mermaid";

export function TrustedMarkup({
  html,
  as: Tag = "span",
  className,
  style,
}: {
  source: TrustedMarkupSource;
  html: string;
  as?: "span" | "div" | "code";
  className?: string;
  style?: CSSProperties;
}) {
  return <Tag className={className} style={style} dangerouslySetInnerHTML={{ __html: html }} />;
}
