// Charts (recharts, loaded on first use), key figures and dashboards.
import { ArrowDown, ArrowRight, ArrowUp } from "lucide-react";
import { useRef, useState } from "react";
import { errorText } from "../ipc";
import { copyText, saveGeneratedFile } from "./actions";
import { chartFileName, CIRCULAR, palette, readChart, readKpis, type ChartSpec, type KpiItem } from "./chartSpec";
import { InvalidBlock, Waiting } from "./InvalidBlock";
import { once, useLibrary } from "./lazy";
import { parseLenientJson } from "./lenientJson";
import { DataTable } from "./TableBlock";
import type { BlockViewProps } from "./types";

const loadRecharts = once(() => import("recharts"));

function themePalette(): string[] {
  const style = getComputedStyle(document.documentElement);
  return palette((name) => style.getPropertyValue(name));
}

function rowsOf(spec: ChartSpec) {
  const length = Math.max(spec.labels.length, ...spec.datasets.map((d) => d.data.length));
  return Array.from({ length }, (_, i) => {
    const row: Record<string, unknown> = { name: spec.labels[i] ?? String(i + 1) };
    spec.datasets.forEach((d, k) => {
      const v = d.data[i];
      row["s" + k] = typeof v === "number" ? v : v?.y;
    });
    return row;
  });
}

/** The chart's SVG drawn on a canvas, as PNG Base64. */
export async function svgToPngBase64(svg: SVGSVGElement, scale = 1, background?: string): Promise<string> {
  const box = svg.getBoundingClientRect();
  const width = Math.round((box.width || 800) * scale);
  const height = Math.round((box.height || 600) * scale);
  const text = new XMLSerializer().serializeToString(svg);
  const image = new Image();
  const loaded = new Promise<void>((ok, fail) => {
    image.onload = () => ok();
    image.onerror = () => fail(new Error("svg"));
  });
  image.src = "data:image/svg+xml;base64," + btoa(unescape(encodeURIComponent(text)));
  await loaded;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d")!;
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, width, height);
  }
  ctx.drawImage(image, 0, 0, width, height);
  return canvas.toDataURL("image/png").split(",")[1];
}

/** The fill of an area under its line: the line's colour at alpha 0x33. */
const AREA_OPACITY = 0x33 / 255;
const TICK = { fill: "var(--text-2)", fontSize: 11 };

function ChartView({ spec, height }: { spec: ChartSpec; height: number }) {
  const loaded = useLibrary(loadRecharts);
  if (loaded.state === "loading") return <Waiting text="Preparando gráfico…" />;
  if (loaded.state === "failed") return <div className="rich-note">{loaded.error}</div>;
  const R = loaded.lib;
  const colors = themePalette();
  const polarArea = spec.type === "polararea";
  // A polar area's slices all weigh one; the value is the slice's radius.
  const tip = (value: unknown, name: unknown, item?: { payload?: { value?: unknown } }) => {
    const shown = polarArea ? item?.payload?.value : value;
    return [spec.unit ? `${shown} ${spec.unit}` : String(shown), String(name)];
  };
  const legend = spec.datasets.length > 1 || CIRCULAR.has(spec.type);
  const xTitle = spec.xLabel ? { value: spec.xLabel, position: "insideBottom" as const } : undefined;
  const yTitle = spec.yLabel ? { value: spec.yLabel, angle: -90, position: "insideLeft" as const } : undefined;
  const axes = [
    <R.CartesianGrid key="g" stroke="var(--line)" />,
    <R.XAxis key="x" dataKey="name" tick={TICK} label={xTitle} />,
    <R.YAxis key="y" tick={TICK} label={yTitle} />,
    <R.Tooltip key="t" formatter={tip} />,
    legend ? <R.Legend key="l" /> : null,
  ];
  const rows = rowsOf(spec);
  const stack = spec.stacked ? "a" : undefined;
  let chart;
  if (CIRCULAR.has(spec.type)) {
    const data = rows.map((r) => ({ name: r.name, value: r.s0 as number, weight: 1 }));
    const top = Math.max(0, ...data.map((d) => d.value));
    const radius = (d: { value: number }) => `${top > 0 ? (80 * Math.max(0, d.value)) / top : 0}%`;
    chart = (
      <R.PieChart>
        <R.Pie
          data={data}
          dataKey={polarArea ? "weight" : "value"}
          nameKey="name"
          innerRadius={spec.type === "doughnut" ? "50%" : 0}
          outerRadius={polarArea ? radius : "80%"}
          isAnimationActive
          animationDuration={500}
          stroke="none"
        >
          {data.map((_, i) => (
            <R.Cell key={i} fill={colors[i % colors.length]} />
          ))}
        </R.Pie>
        <R.Tooltip formatter={tip} />
        <R.Legend />
      </R.PieChart>
    );
  } else if (spec.type === "radar") {
    chart = (
      <R.RadarChart data={rows}>
        <R.PolarGrid stroke="var(--line)" />
        <R.PolarAngleAxis dataKey="name" tick={TICK} />
        <R.PolarRadiusAxis angle={90} tick={TICK} />
        <R.Tooltip formatter={tip} />
        {legend && <R.Legend />}
        {spec.datasets.map((d, k) => (
          <R.Radar
            key={k}
            dataKey={"s" + k}
            name={d.label}
            stroke={d.color}
            strokeWidth={2}
            fill={d.color}
            fillOpacity={AREA_OPACITY}
            dot={{ r: 2 }}
            animationDuration={500}
          />
        ))}
      </R.RadarChart>
    );
  } else if (spec.type === "scatter") {
    chart = (
      <R.ScatterChart>
        <R.CartesianGrid stroke="var(--line)" />
        <R.XAxis dataKey="x" type="number" tick={TICK} label={xTitle} />
        <R.YAxis dataKey="y" type="number" tick={TICK} label={yTitle} />
        <R.Tooltip formatter={tip} />
        {legend && <R.Legend />}
        {spec.datasets.map((d, k) => (
          <R.Scatter
            key={k}
            name={d.label}
            fill={d.color}
            data={d.data.map((v, i) => (typeof v === "number" ? { x: i, y: v } : v))}
          />
        ))}
      </R.ScatterChart>
    );
  } else if (spec.type === "line" || spec.type === "area") {
    const area = spec.type === "area";
    const Shape = area ? R.Area : R.Line;
    const Chart = area ? R.AreaChart : R.LineChart;
    chart = (
      <Chart data={rows}>
        {axes}
        {spec.datasets.map((d, k) => (
          <Shape
            key={k}
            type="monotone"
            dataKey={"s" + k}
            name={d.label}
            stroke={d.color}
            fill={d.color}
            fillOpacity={area ? AREA_OPACITY : undefined}
            strokeWidth={2}
            dot={{ r: 2 }}
            stackId={stack}
            animationDuration={500}
          />
        ))}
      </Chart>
    );
  } else {
    chart = (
      <R.BarChart data={rows}>
        {axes}
        {spec.datasets.map((d, k) => (
          <R.Bar
            key={k}
            dataKey={"s" + k}
            name={d.label}
            fill={d.color}
            radius={4}
            stackId={stack}
            animationDuration={500}
          />
        ))}
      </R.BarChart>
    );
  }
  return (
    <div style={{ width: "100%", height }}>
      <R.ResponsiveContainer width="100%" height="100%">
        {chart}
      </R.ResponsiveContainer>
    </div>
  );
}

export function ChartBlock({ block }: BlockViewProps) {
  const box = useRef<HTMLDivElement>(null);
  const [status, setStatus] = useState("");
  if (block.state === "loading") return <Waiting text="Preparando gráfico…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el gráfico" error={parsed.error} raw={block.content} />;
  const chart = readChart(parsed.value, themePalette());
  if (!chart.ok) return <InvalidBlock what="el gráfico" error={chart.error} raw={block.content} />;
  const spec = chart.spec;
  const exportPng = () => {
    const svg = box.current?.querySelector("svg.recharts-surface") as SVGSVGElement | null;
    if (!svg) return;
    svgToPngBase64(svg)
      .then((base64) => saveGeneratedFile(chartFileName(spec.title), { base64 }))
      .then(
        () => setStatus("Guardado"),
        (e) => setStatus(errorText(e)),
      );
  };
  return (
    <div className="rich-card">
      {spec.title && <div className="rich-card-head">{spec.title}</div>}
      <div className="rich-card-body" ref={box}>
        <ChartView spec={spec} height={200} />
      </div>
      <div className="rich-card-foot">
        <button
          type="button"
          className="rich-btn"
          onClick={() => void copyText(JSON.stringify(parsed.value, null, 2)).catch(() => {})}
        >
          Copiar datos (JSON)
        </button>
        <button type="button" className="rich-btn" onClick={exportPng}>
          Exportar PNG
        </button>
        {status && <span className="rich-note">{status}</span>}
      </div>
    </div>
  );
}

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

export function KpiBlock({ block }: BlockViewProps) {
  if (block.state === "loading") return <Waiting text="Preparando indicadores…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="los indicadores" error={parsed.error} raw={block.content} />;
  const kpis = readKpis(parsed.value);
  if (!kpis.ok) return <InvalidBlock what="los indicadores" error={kpis.error} raw={block.content} />;
  return (
    <div className="rich-kpis">
      {kpis.items.map((item, k) => (
        <Kpi key={k} item={item} />
      ))}
    </div>
  );
}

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
      {kpis?.ok && (
        <div className="rich-kpis">
          {kpis.items.map((item, k) => (
            <Kpi key={k} item={item} />
          ))}
        </div>
      )}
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
