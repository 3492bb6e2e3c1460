// Views of the text blocks: paragraph, heading, quote, callouts, lists,
// checklists, divider and display math.
import { AlertTriangle, CheckCircle2, Info, Lightbulb, XCircle } from "lucide-react";
import { useState } from "react";
import { InlineLines, InlineText } from "./InlineText";
import { Formula } from "./math";
import type { ContentBlock, ListItem } from "./types";

export function MarkdownBlock({ block }: { block: ContentBlock }) {
  return (
    <p className="rich-p">
      <InlineLines text={block.content} />
    </p>
  );
}

export function HeadingBlock({ block }: { block: ContentBlock }) {
  const level = Math.min(3, Number(block.meta.level) || 1);
  const Tag = (["h1", "h2", "h3"] as const)[level - 1];
  return (
    <Tag className={"rich-h rich-h" + level}>
      <InlineText text={block.content} />
    </Tag>
  );
}

export function DividerBlock() {
  return <hr className="rich-hr" />;
}

function Rows({ text }: { text: string }) {
  return (
    <>
      {text.split("\n").map((line, k) => (
        <div key={k} className="rich-row">
          <InlineText text={line} />
        </div>
      ))}
    </>
  );
}

export function QuoteBlock({ block }: { block: ContentBlock }) {
  return (
    <blockquote className="rich-quote">
      <Rows text={block.content} />
    </blockquote>
  );
}

const CALLOUTS = {
  NOTE: { title: "Nota", Icon: Info },
  WARNING: { title: "Atención", Icon: AlertTriangle },
  ERROR: { title: "Error", Icon: XCircle },
  SUCCESS: { title: "Hecho", Icon: CheckCircle2 },
} as const;

export function CalloutBlock({ block }: { block: ContentBlock }) {
  const tip = block.meta.kind === "tip";
  const base = CALLOUTS[block.type as keyof typeof CALLOUTS] ?? CALLOUTS.NOTE;
  const Icon = tip ? Lightbulb : base.Icon;
  return (
    <div className={"rich-callout rich-callout-" + block.type.toLowerCase()}>
      <div className="rich-callout-title">
        <Icon size={14} aria-hidden />
        <strong>{tip ? "Consejo" : base.title}</strong>
      </div>
      <Rows text={block.content} />
    </div>
  );
}

function countChecks(items: ListItem[]): [number, number] {
  let done = 0;
  let total = 0;
  for (const item of items) {
    if (item.checked !== undefined) {
      total++;
      if (item.checked) done++;
    }
    const [d, t] = countChecks(item.children);
    done += d;
    total += t;
  }
  return [done, total];
}

function Items({
  items,
  ordered,
  path,
  toggled,
  toggle,
}: {
  items: ListItem[];
  ordered: boolean;
  path: string;
  toggled: Record<string, boolean>;
  toggle(key: string, checked: boolean): void;
}) {
  const Tag = ordered ? "ol" : "ul";
  return (
    <Tag className={"rich-list" + (ordered ? " ordered" : "")}>
      {items.map((item, k) => {
        const key = path + k;
        const checked = item.checked === undefined ? undefined : (toggled[key] ?? item.checked);
        return (
          <li key={k} className={checked === undefined ? undefined : "rich-check-item" + (checked ? " done" : "")}>
            {checked !== undefined && (
              <input
                type="checkbox"
                checked={checked}
                aria-label={item.text}
                onChange={(e) => toggle(key, e.currentTarget.checked)}
              />
            )}
            <span className="rich-item-text">
              <InlineText text={item.text} />
            </span>
            {item.children.length > 0 && (
              <Items items={item.children} ordered={ordered} path={key + "."} toggled={toggled} toggle={toggle} />
            )}
          </li>
        );
      })}
    </Tag>
  );
}

function applyToggles(items: ListItem[], toggled: Record<string, boolean>, path = ""): ListItem[] {
  return items.map((item, k) => ({
    ...item,
    checked: item.checked === undefined ? undefined : (toggled[path + k] ?? item.checked),
    children: applyToggles(item.children, toggled, path + k + "."),
  }));
}

export function ListBlock({ block }: { block: ContentBlock }) {
  const items = (block.meta.items as ListItem[]) ?? [];
  const ordered = Boolean(block.meta.ordered);
  const [toggled, setToggled] = useState<Record<string, boolean>>({});
  const toggle = (key: string, checked: boolean) => setToggled((t) => ({ ...t, [key]: checked }));
  const [done, total] = countChecks(applyToggles(items, toggled));
  return (
    <div className="rich-list-block">
      {total > 1 && (
        <div className="rich-progress" aria-label="Progreso">
          <div className="rich-progress-bar">
            <div className="rich-progress-fill" style={{ width: `${(done / total) * 100}%` }} />
          </div>
          <span>
            {done}/{total}
          </span>
        </div>
      )}
      <Items items={items} ordered={ordered} path="" toggled={toggled} toggle={toggle} />
    </div>
  );
}

export function MathBlock({ block }: { block: ContentBlock }) {
  if (block.state === "loading") return <div className="rich-waiting">Escribiendo fórmula…</div>;
  return (
    <div className="rich-math-block">
      <Formula tex={block.content} display />
    </div>
  );
}
