// A dashboard: a title, key figures, charts and a table.
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";
import { readChart, readKpis, type ChartSpec } from "./chartSpec";
import { ChartView, themePalette } from "./ChartView";
import { DataTable } from "./DataTable";
import { Kpis } from "./KpiBlock";

export function DashboardBlock({ block }: BlockViewProps) {
  if (block.state === "loading") return <Waiting text="Montando panel…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok || !parsed.value || typeof parsed.value !== "object")
    return <InvalidBlock what="el panel" error={parsed.ok ? "no es un objeto" : parsed.error} raw={block.content} />;
  const v = parsed.value as Record<string, unknown>;
  const kpis = v.kpis !== undefined ? readKpis(v.kpis) : null;
  if (kpis && !kpis.ok) return <InvalidBlock what="el panel" error={kpis.error} raw={block.content} />;
  const charts = (Array.isArray(v.charts) ? v.charts : [])
    .map((c) => readChart(c, themePalette()))
    .filter((c) => c.ok) as { ok: true; spec: ChartSpec }[];
  const table = v.table as { header?: unknown; rows?: unknown } | undefined;
  return (
    <div className="rich-card rich-card-body">
      {typeof v.title === "string" && <div className="rich-card-title">{v.title}</div>}
      {kpis?.ok && <Kpis items={kpis.items} />}
      {charts.length > 0 && (
        <div className="rich-dash-charts" style={{ gridTemplateColumns: charts.length > 1 ? "1fr 1fr" : "1fr" }}>
          {charts.map((c, k) => (
            <ChartView key={k} spec={c.spec} height={170} />
          ))}
        </div>
      )}
      {table && Array.isArray(table.header) && (
        <DataTable
          header={table.header.map(String)}
          rows={(Array.isArray(table.rows) ? table.rows : []).map((r) => (Array.isArray(r) ? r.map(String) : []))}
        />
      )}
    </div>
  );
}
