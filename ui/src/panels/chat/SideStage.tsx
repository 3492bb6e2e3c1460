// The assistant's side of the panel: its avatar in a halo, sparkles, its
// name and status, and the quick tools.
import { Cpu, ClipboardList, CloudSun, Paperclip } from "lucide-react";
import { forwardRef } from "react";
import { Avatar, type Expression } from "../../avatar";
import type { Settings } from "../../store";
import type { QuickAction } from "./quickContexts";
import type { Look } from "./chatSession";

export interface SideStageProps {
  settings: Settings;
  expression: Expression;
  look: Look;
  nod: number;
  sparkles: number;
  expanded: boolean;
  status: string;
  halo: "think" | "talk" | "idle";
  busy: boolean;
  onQuick(action: QuickAction): void;
  onAttach(): void;
}

const SPARKS = 12;

export const SideStage = forwardRef<HTMLDivElement, SideStageProps>(function SideStage(p, avatarRef) {
  const tools: [QuickAction, string, typeof Cpu][] = [
    ["pc", "Estado del PC", Cpu],
    ["weather", "Clima", CloudSun],
    ["clip", "Resumir portapapeles", ClipboardList],
  ];
  return (
    <div className="chat-stage">
      <div className={"chat-halo " + p.halo} ref={avatarRef}>
        <Avatar
          styleId={p.settings.ai.avatar.style}
          size={p.expanded ? 140 : 118}
          expression={p.expression}
          look={p.look}
          hue={p.settings.ai.avatar.hue}
          animation={p.settings.animations.level}
          nod={p.nod}
        />
        {p.sparkles > 0 && p.settings.animations.level !== "off" ? (
          <div className="chat-sparkles" key={p.sparkles} aria-hidden>
            {Array.from({ length: SPARKS }, (_, i) => (
              <span key={i} style={{ "--angle": `${(360 / SPARKS) * i}deg` } as React.CSSProperties} />
            ))}
          </div>
        ) : null}
      </div>
      <div className="chat-name">Venno AI</div>
      <div className="chat-status">{p.status}</div>
      <div className="chat-tools">
        {tools.map(([action, label, Glyph]) => (
          <button key={action} type="button" className="chat-tool" disabled={p.busy} onClick={() => p.onQuick(action)}>
            <Glyph size={14} />
            <span>{label}</span>
          </button>
        ))}
        <button type="button" className="chat-tool" onClick={p.onAttach}>
          <Paperclip size={14} />
          <span>Adjuntar archivos</span>
        </button>
      </div>
    </div>
  );
});
