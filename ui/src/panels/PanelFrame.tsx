// The frame every panel is drawn in: a head row with icon, title, actions and
// close button, and a scrolling body whose children rise in one after another.
import { Children, type ReactNode } from "react";
import { AnimatePresence, m } from "motion/react";
import { useSettings } from "../store";
import { Icon } from "./Icon";
import { useLabels } from "./labels";
import "./panelStyles.css";
import "./PanelFrame.css";

export interface PanelFrameProps {
  title: ReactNode;
  icon?: string;
  actions?: ReactNode;
  children?: ReactNode;
  onClose(): void;
  bodyClass?: string;
  /** Drawn over the panel (a picker), entering and leaving with an animation. */
  overlay?: ReactNode;
}

function childDelay(index: number): number {
  if (index === 0) return 0;
  if (index <= 5) return index * 0.03;
  return 0.18;
}

export function PanelFrame({ title, icon, actions, children, onClose, bodyClass, overlay }: PanelFrameProps) {
  const label = useLabels();
  const level = useSettings().settings.animations.level;
  const items = Children.toArray(children);
  return (
    <div className="panel-frame">
      <div className="panel-head">
        {icon ? <Icon name={icon} size={16} /> : null}
        <div className="panel-title">{title}</div>
        <div className="panel-actions">{actions}</div>
        <button
          type="button"
          className="icon-btn panel-close"
          title={label("close")}
          aria-label={label("close")}
          onClick={onClose}
        >
          <Icon name="x" size={16} />
        </button>
      </div>
      <div className={"panel-body" + (bodyClass ? " " + bodyClass : "")}>
        {items.map((child, i) =>
          level === "off" ? (
            <div key={i} className="panel-item">
              {child}
            </div>
          ) : (
            <m.div
              key={i}
              className="panel-item"
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0 }}
              transition={level === "reduced" ? { duration: 0.15 } : { duration: 0.32, delay: childDelay(i) }}
            >
              {child}
            </m.div>
          ),
        )}
      </div>
      <AnimatePresence>
        {overlay ? (
          <m.div
            className="panel-overlay"
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 8 }}
            transition={{ duration: level === "off" ? 0 : 0.2 }}
          >
            {overlay}
          </m.div>
        ) : null}
      </AnimatePresence>
    </div>
  );
}
