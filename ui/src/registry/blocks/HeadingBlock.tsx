// A heading of level one to three.
import { InlineText } from "../InlineText";
import type { ContentBlock } from "../types";

export function HeadingBlock({ block }: { block: ContentBlock }) {
  const level = Math.min(3, Number(block.meta.level) || 1);
  const Tag = (["h1", "h2", "h3"] as const)[level - 1];
  return (
    <Tag className={"rich-h rich-h" + level}>
      <InlineText text={block.content} />
    </Tag>
  );
}
