// The buttons of a reply, read from JSON, from JSON fragments or from plain lines.
import type { ButtonItem } from "../actions";
import { parseLenientJson } from "../lenientJson";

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
