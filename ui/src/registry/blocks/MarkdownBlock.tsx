// A paragraph: its lines through the inline grammar.
import { InlineLines } from "../InlineText";
import type { ContentBlock } from "../types";

export function MarkdownBlock({ block }: { block: ContentBlock }) {
  return (
    <p className="rich-p">
      <InlineLines text={block.content} />
    </p>
  );
}
