// A chart drawn by recharts, which loads on the first chart shown.
import { once, useLibrary } from "../lazy";
import { Waiting } from "../InvalidBlock";
import { CIRCULAR, palette, type ChartSpec } from "./chartSpec";

const loadRecharts = once(() => import("recharts"));

export function themePalette(): string[] {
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

/** The fill of an area under its line: the line's colour at alpha 0x33. */
const AREA_OPACITY = 0x33 / 255;
const TICK = { fill: "var(--text-2)", fontSize: 11 };

/** The outer edge of a circular chart, as a share of the room it has. */
const CIRCLE = 80;

/**
 * A circular chart draws each dataset as a ring, the first outermost; the
 * rings share the room between the hole (a doughnut's half) and the edge.
 * A polar area's slice reaches out in its ring after its value, on one scale
 * for every ring.
 */
function circularRings(spec: ChartSpec, rows: Record<string, unknown>[]) {
  const hole = spec.type === "doughnut" ? CIRCLE / 2 : 0;
  const width = (CIRCLE - hole) / spec.datasets.length;
  const polarArea = spec.type === "polararea";
  const value = (row: Record<string, unknown>, k: number) => {
    const v = row["s" + k];
    return typeof v === "number" ? v : 0;
  };
  const top = Math.max(0, ...rows.flatMap((r) => spec.datasets.map((_, k) => value(r, k))));
  return spec.datasets.map((_, k) => {
    const inner = hole + width * (spec.datasets.length - 1 - k);
    const data = rows.map((r) => ({ name: r.name as string, value: value(r, k), weight: 1 }));
    const reach = (d: { value: number }) => `${inner + (top > 0 ? (width * Math.max(0, d.value)) / top : 0)}%`;
    return { data, inner: `${inner}%`, outer: polarArea ? reach : `${inner + width}%` };
  });
}

export function ChartView({ spec, height }: { spec: ChartSpec; height: number }) {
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
    chart = (
      <R.PieChart>
        {circularRings(spec, rows).map((ring, k) => (
          <R.Pie
            key={k}
            data={ring.data}
            dataKey={polarArea ? "weight" : "value"}
            nameKey="name"
            innerRadius={ring.inner}
            outerRadius={ring.outer}
            isAnimationActive
            animationDuration={500}
            stroke="none"
            // Every ring names the same slices in the same colours: one legend.
            legendType={k === 0 ? undefined : "none"}
          >
            {ring.data.map((_, i) => (
              <R.Cell key={i} fill={colors[i % colors.length]} />
            ))}
          </R.Pie>
        ))}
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
