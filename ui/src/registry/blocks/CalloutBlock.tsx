// Notes, warnings, errors, successes and tips, each with its icon and title.
import { AlertTriangle, CheckCircle2, Info, Lightbulb, XCircle } from "lucide-react";
import { InlineRows } from "../InlineText";
import type { ContentBlock } from "../types";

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
      <InlineRows text={block.content} />
    </div>
  );
}
