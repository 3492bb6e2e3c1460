// A formula on a line of its own.
import { Formula } from "../math";
import type { ContentBlock } from "../types";

export function MathBlock({ block }: { block: ContentBlock }) {
  if (block.state === "loading") return <div className="rich-waiting">Escribiendo fórmula…</div>;
  return (
    <div className="rich-math-block">
      <Formula tex={block.content} display />
    </div>
  );
}
