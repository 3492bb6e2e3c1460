// A quotation, one row per line.
import { InlineRows } from "../InlineText";
import type { ContentBlock } from "../types";

export function QuoteBlock({ block }: { block: ContentBlock }) {
  return (
    <blockquote className="rich-quote">
      <InlineRows text={block.content} />
    </blockquote>
  );
}
