// JSON as a tree to fold open, or as its text.
import { ChevronDown, ChevronRight, Download } from "lucide-react";
import { useState } from "react";
import { saveGeneratedFile } from "../actions";
import { CopyButton } from "../CopyButton";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";

function JsonNode({ name, value, depth }: { name?: string; value: unknown; depth: number }) {
  const [open, setOpen] = useState(depth < 2);
  const label = name !== undefined ? <span className="rich-json-key">{JSON.stringify(name)}: </span> : null;
  if (value === null || typeof value !== "object") {
    const kind = typeof value === "string" ? "string" : typeof value === "number" ? "number" : "literal";
    return (
      <div className="rich-json-row" style={{ paddingLeft: depth * 12 }}>
        {label}
        <span className={"rich-json-" + kind}>{JSON.stringify(value)}</span>
      </div>
    );
  }
  const entries = Array.isArray(value) ? value.map((v, i) => [String(i), v] as const) : Object.entries(value);
  const count = Array.isArray(value) ? `[${entries.length}]` : `{${entries.length}}`;
  return (
    <div>
      <button
        type="button"
        className="rich-tree-row"
        style={{ paddingLeft: depth * 12 }}
        onClick={() => setOpen((o) => !o)}
      >
        {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
        {label}
        <span className="rich-json-count">{count}</span>
      </button>
      {open &&
        entries
          .slice(0, 500)
          .map(([k, v]) => (
            <JsonNode key={k} name={Array.isArray(value) ? undefined : k} value={v} depth={depth + 1} />
          ))}
    </div>
  );
}

export function JsonBlock({ block }: BlockViewProps) {
  const parsed = parseLenientJson(block.content);
  const [tree, setTree] = useState(true);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">JSON</span>
        {parsed.ok && (
          <button type="button" className="rich-btn" onClick={() => setTree((t) => !t)}>
            {tree ? "Texto" : "Árbol"}
          </button>
        )}
        <button
          type="button"
          className="rich-icon-btn"
          title="Descargar"
          aria-label="Descargar"
          onClick={() => void saveGeneratedFile("datos.json", { text: block.content }).catch(() => {})}
        >
          <Download size={13} aria-hidden />
        </button>
        <CopyButton text={block.content} />
      </div>
      {parsed.ok && tree ? (
        <div className="rich-card-body rich-json">
          <JsonNode value={parsed.value} depth={0} />
        </div>
      ) : (
        <>
          <pre className="rich-code rich-card-body">{block.content}</pre>
          {!parsed.ok && block.state === "ready" && <div className="rich-note">JSON no válido: {parsed.error}</div>}
        </>
      )}
    </div>
  );
}
