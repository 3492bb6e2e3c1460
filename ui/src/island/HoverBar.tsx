// The row of panel icons shown while the pointer rests on the island, with
// the grid of the remaining panels behind the "more" button.
import { m } from "motion/react";
import { useState } from "react";
import { useSettings } from "../store";
import { Icon } from "../panels/Icon";
import { useLabels } from "../panels/labels";
import { panelById } from "../panels/table";
import type { HoverBarLayout } from "./sizes";
import "./HoverBar.css";

export type Side = "top" | "left" | "right" | "bottom";

export interface HoverBarProps {
  bar: HoverBarLayout;
  from: Side;
  moreOpen: boolean;
  onMore(open: boolean): void;
  onOpen(id: string): void;
}

function entry(from: Side, index: number, count: number) {
  const distance = from === "left" ? index : from === "right" ? count - 1 - index : Math.abs(index - (count - 1) / 2);
  const dx = from === "left" ? -14 : from === "right" ? 14 : 0;
  const rot = from === "left" ? -7 : from === "right" ? 7 : 0;
  const dy = from === "top" ? -8 : from === "bottom" ? 8 : 0;
  return {
    initial: { opacity: 0, scale: 0.6, x: dx, y: dy, rotate: rot },
    animate: { opacity: 1, scale: 1, x: 0, y: 0, rotate: 0 },
    transition: { type: "spring" as const, stiffness: 520, damping: 24, delay: 0.028 * distance },
  };
}

function BarButton({
  id,
  onOpen,
  full,
  motionProps,
}: {
  id: string;
  onOpen(id: string): void;
  full: boolean;
  motionProps?: object;
}) {
  const { settings } = useSettings();
  const label = useLabels();
  const [tip, setTip] = useState(false);
  const panel = panelById(id);
  if (!panel) return null;
  const text = label(panel.label);
  return (
    <m.button
      type="button"
      className="hover-btn"
      aria-label={text}
      data-panel={id}
      onPointerEnter={() => setTip(true)}
      onPointerLeave={() => setTip(false)}
      onClick={(e) => {
        e.stopPropagation();
        onOpen(id);
      }}
      whileHover={full ? { y: -3, scale: 1.12 } : undefined}
      whileTap={{ scale: 0.88 }}
      {...(full ? motionProps : {})}
    >
      <Icon name={panel.icon} size={settings.hover.iconSize} strokeWidth={1.9} />
      {tip ? <span className="hover-tip">{text}</span> : null}
    </m.button>
  );
}

export function HoverBar({ bar, from, moreOpen, onMore, onOpen }: HoverBarProps) {
  const { settings } = useSettings();
  const full = settings.animations.level === "full";
  const gap = settings.size.iconGap;
  const count = bar.main.length;
  return (
    <div className="hover-bar" style={{ top: settings.size.idleHeight }}>
      <div className="hover-row" style={{ gap }}>
        {bar.main.map((id, i) => (
          <BarButton key={id} id={id} onOpen={onOpen} full={full} motionProps={entry(from, i, count)} />
        ))}
        {bar.extra.length > 0 ? (
          <m.button
            type="button"
            className="hover-more"
            title={moreOpen ? "Menos" : `Más (${bar.extra.length})`}
            aria-label={moreOpen ? "Menos" : "Más"}
            aria-expanded={moreOpen}
            onClick={(e) => {
              e.stopPropagation();
              onMore(!moreOpen);
            }}
            whileTap={{ scale: 0.88 }}
            {...(full
              ? { initial: { opacity: 0 }, animate: { opacity: 1 }, transition: { delay: 0.028 * count } }
              : {})}
          >
            <Icon name={moreOpen ? "chevron-down" : "chevron-right"} size={14} />
          </m.button>
        ) : null}
      </div>
      {moreOpen && bar.extra.length > 0 ? (
        <div className="hover-grid">
          {bar.extra.map((id, i) => (
            <BarButton
              key={id}
              id={id}
              onOpen={onOpen}
              full={full}
              motionProps={{
                initial: { opacity: 0, y: -6, scale: 0.7 },
                animate: { opacity: 1, y: 0, scale: 1 },
                transition: { delay: 0.018 * i },
              }}
            />
          ))}
        </div>
      ) : null}
    </div>
  );
}
