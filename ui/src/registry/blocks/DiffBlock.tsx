// A unified diff with its counts of added and removed lines.
import { saveGeneratedFile } from "../actions";
import { CopyButton } from "../CopyButton";
import type { BlockViewProps } from "../types";

export function DiffBlock({ block }: BlockViewProps) {
  const lines = block.content.split("\n");
  const added = lines.filter((l) => l.startsWith("+") && !l.startsWith("+++")).length;
  const removed = lines.filter((l) => l.startsWith("-") && !l.startsWith("---")).length;
  const kind = (l: string) =>
    l.startsWith("@@")
      ? "hunk"
      : l.startsWith("+") && !l.startsWith("+++")
        ? "add"
        : l.startsWith("-") && !l.startsWith("---")
          ? "del"
          : "";
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">
          Cambios <span className="rich-diff-add">+{added}</span> <span className="rich-diff-del">−{removed}</span>
        </span>
        <button
          type="button"
          className="rich-btn"
          onClick={() => void saveGeneratedFile("cambios.patch", { text: block.content }).catch(() => {})}
        >
          Descargar .patch
        </button>
        <CopyButton text={block.content} />
      </div>
      <pre className="rich-code">
        {lines.map((l, k) => (
          <div key={k} className={"rich-code-row rich-diff-" + kind(l)}>
            <span className="rich-code-text">{l}</span>
          </div>
        ))}
      </pre>
    </div>
  );
}
