// Key figures, each with its change as an arrow and a percentage.
import { ArrowDown, ArrowRight, ArrowUp } from "lucide-react";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";
import { readKpis, type KpiItem } from "./chartSpec";

const number = new Intl.NumberFormat("es-ES");

function Kpi({ item }: { item: KpiItem }) {
  const Arrow = item.delta === null ? null : item.delta > 0 ? ArrowUp : item.delta < 0 ? ArrowDown : ArrowRight;
  return (
    <div className="rich-kpi">
      <div className="rich-note">{item.label}</div>
      <div className="rich-kpi-value">
        {typeof item.value === "number" ? number.format(item.value) : item.value}
        {item.unit && <small> {item.unit}</small>}
      </div>
      {Arrow && item.delta !== null && (
        <div className={"rich-kpi-delta" + (item.delta > 0 ? " up" : item.delta < 0 ? " down" : "")}>
          <Arrow size={11} aria-hidden /> {item.delta > 0 ? "+" : ""}
          {number.format(item.delta)}%
        </div>
      )}
      {item.hint && <div className="rich-note">{item.hint}</div>}
    </div>
  );
}

export function Kpis({ items }: { items: KpiItem[] }) {
  return (
    <div className="rich-kpis">
      {items.map((item, k) => (
        <Kpi key={k} item={item} />
      ))}
    </div>
  );
}

export function KpiBlock({ block }: BlockViewProps) {
  if (block.state === "loading") return <Waiting text="Preparando indicadores…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="los indicadores" error={parsed.error} raw={block.content} />;
  const kpis = readKpis(parsed.value);
  if (!kpis.ok) return <InvalidBlock what="los indicadores" error={kpis.error} raw={block.content} />;
  return <Kpis items={kpis.items} />;
}
