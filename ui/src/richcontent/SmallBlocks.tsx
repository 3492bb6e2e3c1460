// JSON trees, diffs, terminal transcripts, buttons and cards.
import { ArrowUpRight, ChevronDown, ChevronRight, Download, SquareTerminal } from "lucide-react";
import { useState } from "react";
import { decideBlockAction, openUrl, panelExists, saveGeneratedFile, copyText, type ButtonItem } from "./actions";
import { CopyButton } from "./CodeBlock";
import { Confirm } from "./Confirm";
import { InlineText } from "./InlineText";
import { InvalidBlock } from "./InvalidBlock";
import { parseLenientJson } from "./lenientJson";
import { safeUrl, urlHost } from "./safeUrl";
import type { BlockActions, BlockViewProps } from "./types";

// ---- JSON --------------------------------------------------------------------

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

// ---- diff ----------------------------------------------------------------------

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

// ---- terminal ------------------------------------------------------------------

const PROMPT = /^(PS [^>]*>|\$|>)\s?/;

export function stripPrompts(text: string): string {
  return text
    .split("\n")
    .map((l) => l.replace(PROMPT, ""))
    .join("\n");
}

export function TerminalBlock({ block, actions }: BlockViewProps) {
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <SquareTerminal size={13} aria-hidden />
        <span className="grow">Terminal</span>
        <button
          type="button"
          className="rich-btn"
          title="Abrir la terminal de la isla"
          onClick={() => actions.open("terminal")}
        >
          Abrir
        </button>
        <CopyButton text={stripPrompts(block.content)} />
      </div>
      <pre className="rich-code">
        {block.content.split("\n").map((l, k) => {
          const m = PROMPT.exec(l);
          return (
            <div key={k} className="rich-code-row">
              <span className="rich-code-text">
                {m ? (
                  <>
                    <span className="rich-prompt">{m[0]}</span>
                    <strong>{l.slice(m[0].length)}</strong>
                  </>
                ) : (
                  l
                )}
              </span>
            </div>
          );
        })}
      </pre>
      <div className="rich-card-foot">Solo es texto: nada se ejecuta automáticamente.</div>
    </div>
  );
}

// ---- buttons -------------------------------------------------------------------

const LABEL_FRAGMENT = /\{[^{}]*"label"\s*:\s*"([^"]*)"[^{}]*\}/g;

export function buttonItems(content: string): ButtonItem[] {
  const parsed = parseLenientJson(content);
  let items: unknown[] = [];
  if (parsed.ok) {
    const v = parsed.value as Record<string, unknown>;
    items = Array.isArray(v) ? v : v && typeof v === "object" && Array.isArray(v.buttons) ? v.buttons : [v];
  }
  const valid = (x: unknown): x is ButtonItem =>
    !!x &&
    typeof x === "object" &&
    typeof (x as ButtonItem).label === "string" &&
    (x as ButtonItem).label.trim() !== "";
  const out = items.filter(valid).map((b) => ({
    label: b.label,
    action: typeof b.action === "string" ? b.action : undefined,
    value: typeof b.value === "string" ? b.value : undefined,
    style: typeof b.style === "string" ? b.style : undefined,
  }));
  if (!out.length) {
    for (const m of content.matchAll(LABEL_FRAGMENT)) {
      const fragment = m[0];
      const action = /"action"\s*:\s*"([^"]*)"/.exec(fragment)?.[1];
      const value = /"value"\s*:\s*"([^"]*)"/.exec(fragment)?.[1];
      if (m[1].trim()) out.push({ label: m[1], action, value, style: undefined });
    }
  }
  if (!out.length) {
    for (const raw of content.split("\n")) {
      const line = raw
        .trim()
        .replace(/^(?:[-*+•]|\d+[.)])\s+/, "")
        .replace(/,$/, "")
        .replace(/^["'](.*)["']$/, "$1")
        .trim();
      if (line && line.length <= 60 && !/[{}[\]]/.test(line))
        out.push({ label: line, action: "send", value: line, style: undefined });
    }
  }
  return out.slice(0, 8);
}

export function ButtonRow({ items, actions }: { items: ButtonItem[]; actions: BlockActions }) {
  const [note, setNote] = useState("");
  const [confirm, setConfirm] = useState<{ question: string; url: string } | null>(null);
  const press = (item: ButtonItem) => {
    const decision = decideBlockAction(item, panelExists);
    setNote("");
    setConfirm(null);
    switch (decision.kind) {
      case "send":
        void actions.send(decision.text);
        return;
      case "open":
        return actions.open(decision.id);
      case "copy":
        void copyText(decision.text).then(
          () => {
            setNote(decision.note);
            setTimeout(() => setNote(""), decision.ms);
          },
          () => {},
        );
        return;
      case "confirm":
        return setConfirm({ question: decision.question, url: decision.url });
      case "note":
        return setNote(decision.note);
    }
  };
  return (
    <div className="rich-buttons">
      <div className="rich-button-row">
        {items.map((item, k) => (
          <button
            key={k}
            type="button"
            className={"rich-btn" + (k === 0 || item.style === "primary" ? " primary" : "")}
            onClick={() => press(item)}
          >
            {item.label}
            {item.action === "url" && <ArrowUpRight size={12} aria-hidden />}
          </button>
        ))}
      </div>
      {confirm && (
        <Confirm
          question={confirm.question}
          onYes={() => {
            setConfirm(null);
            void openUrl(confirm.url).catch(() => {});
          }}
          onNo={() => setConfirm(null)}
        />
      )}
      {note && <div className="rich-note">{note}</div>}
    </div>
  );
}

export function ButtonBlock({ block, actions }: BlockViewProps) {
  if (block.state === "loading") return null;
  const items = buttonItems(block.content);
  if (!items.length) return null;
  return <ButtonRow items={items} actions={actions} />;
}

// ---- cards -----------------------------------------------------------------------

export function CardBlock({ block, actions }: BlockViewProps) {
  if (block.state === "loading") return <div className="rich-waiting">…</div>;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok || !parsed.value || typeof parsed.value !== "object" || Array.isArray(parsed.value))
    return <InvalidBlock what="la tarjeta" error={parsed.ok ? "no es un objeto" : parsed.error} raw={block.content} />;
  const card = parsed.value as Record<string, unknown>;
  const text = (k: string) => (typeof card[k] === "string" ? (card[k] as string) : "");
  const image = text("image") ? safeUrl(text("image"), true) : null;
  const link = text("link") ? safeUrl(text("link")) : null;
  const buttons = Array.isArray(card.buttons) ? buttonItems(JSON.stringify(card.buttons)).slice(0, 4) : [];
  return (
    <div className="rich-card">
      {image && <img className="rich-card-image" src={image} alt="" loading="lazy" referrerPolicy="no-referrer" />}
      <div className="rich-card-body">
        {text("title") && <div className="rich-card-title">{text("title")}</div>}
        {text("subtitle") && <div className="rich-note">{text("subtitle")}</div>}
        {text("body") && (
          <div>
            <InlineText text={text("body")} />
          </div>
        )}
        {link && (
          <button type="button" className="rich-link" title={link} onClick={() => void openUrl(link).catch(() => {})}>
            {urlHost(link)}
          </button>
        )}
        {buttons.length > 0 && <ButtonRow items={buttons} actions={actions} />}
      </div>
    </div>
  );
}
