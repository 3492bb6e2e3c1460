// Lists and checklists, nested; a checklist of more than one item shows its progress.
import { useState } from "react";
import { InlineText } from "../InlineText";
import type { ContentBlock, ListItem } from "../types";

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
