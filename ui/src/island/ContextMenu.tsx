// The island's own right-click menu: edit commands over a field, else the
// program's shortcuts.
import { m } from "motion/react";
import { forwardRef } from "react";
import { Icon } from "../panels/Icon";
import { menuGeometry, type MenuItem, type MenuState } from "./menuItems";
import "./ContextMenu.css";

export interface ContextMenuProps {
  menu: MenuState;
  items: MenuItem[];
  full: boolean;
  onChoose(item: MenuItem): void;
  /** Called on every frame of its animations, so the hit area can follow. */
  onFrame(): void;
}

export const IslandContextMenu = forwardRef<HTMLDivElement, ContextMenuProps>(function IslandContextMenu(
  { menu, items, full, onChoose, onFrame },
  ref,
) {
  const g = menuGeometry(menu.x, menu.y, items.length, window.innerWidth, window.innerHeight);
  return (
    <m.div
      ref={ref}
      role="menu"
      className="ctx-menu"
      style={{ left: g.left, top: g.top, width: g.width, transformOrigin: `${menu.x - g.left}px ${menu.y - g.top}px` }}
      initial={full ? { opacity: 0, scale: 0.86, filter: "blur(4px)" } : false}
      animate={{ opacity: 1, scale: 1, filter: "blur(0px)" }}
      exit={{ opacity: 0, scale: 0.92, transition: { duration: 0.1 } }}
      transition={{ type: "spring", stiffness: 520, damping: 32 }}
      onUpdate={onFrame}
      onAnimationComplete={onFrame}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item, i) => (
        <div key={item.id} className="ctx-entry">
          <m.button
            type="button"
            role="menuitem"
            className={"ctx-item" + (item.danger ? " danger" : "")}
            initial={full ? { opacity: 0, x: -6 } : false}
            animate={{ opacity: 1, x: 0 }}
            transition={{ delay: 0.015 * i }}
            // Keeps the caret and selection in the field the menu acts on.
            onMouseDown={(e) => e.preventDefault()}
            onClick={(e) => {
              e.stopPropagation();
              onChoose(item);
            }}
          >
            <Icon name={item.icon} size={15} />
            <span className="ctx-label">{item.label}</span>
            {item.shortcut ? <span className="ctx-shortcut">{item.shortcut}</span> : null}
          </m.button>
          {item.separatorAfter && i < items.length - 1 ? <div className="ctx-sep" /> : null}
        </div>
      ))}
    </m.div>
  );
});
