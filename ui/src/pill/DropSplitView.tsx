// The island while files are dragged over it: keep them on the left half,
// ask the assistant about them on the right.
import { ClipboardPaste, MessageCircle } from "lucide-react";
import { m } from "motion/react";
import "./pill.css";

export type DropSide = "shelf" | "ai";

export interface DropSplitViewProps {
  side: DropSide;
  count: number;
}

export function shelfHint(count: number): string {
  return count === 1
    ? "Arrástralo o envíalo al iPhone luego"
    : `${count} archivos · arrástralos o envíalos al iPhone luego`;
}

function Half({ active, left, children }: { active: boolean; left: boolean; children: React.ReactNode }) {
  return (
    <m.div
      className={"drop-half" + (active ? " active" : "")}
      data-side={left ? "shelf" : "ai"}
      data-active={active}
      initial={false}
      animate={{
        flexGrow: active ? 1.3 : 1,
        backgroundColor: active ? "rgba(255,255,255,0.12)" : "rgba(255,255,255,0.04)",
      }}
      transition={{ type: "spring", stiffness: 380, damping: 30 }}
    >
      {active ? (
        <m.span
          className="drop-glow"
          layoutId="drop-glow"
          transition={{ type: "spring", stiffness: 400, damping: 32 }}
        />
      ) : null}
      {children}
    </m.div>
  );
}

function IconBox({ active, left, children }: { active: boolean; left: boolean; children: React.ReactNode }) {
  return (
    <m.span
      className={"drop-icon" + (active ? " active" : "")}
      initial={false}
      animate={active ? { scale: 1.15, y: -3, rotate: left ? 6 : -6 } : { scale: 1, y: 0, rotate: 0 }}
      transition={{ type: "spring", stiffness: 500, damping: 20 }}
    >
      {children}
    </m.span>
  );
}

export function DropSplitView({ side, count }: DropSplitViewProps) {
  const shelf = side === "shelf";
  return (
    <div className="drop-split">
      <Half active={shelf} left>
        <IconBox active={shelf} left>
          <ClipboardPaste size={26} strokeWidth={1.7} />
        </IconBox>
        <b>Guardar en la isla</b>
        <span className="drop-sub">{shelfHint(count)}</span>
      </Half>
      <Half active={!shelf} left={false}>
        <IconBox active={!shelf} left={false}>
          <MessageCircle size={26} strokeWidth={1.7} />
        </IconBox>
        <b>Preguntar a Venno AI</b>
        <span className="drop-sub">Te explica qué es y qué contiene</span>
      </Half>
    </div>
  );
}
