// Chart specs as replies write them, checked before anything is drawn.

export interface Dataset {
  label: string;
  data: (number | { x: number; y: number })[];
  color: string;
}

export interface ChartSpec {
  type: string;
  title: string;
  labels: string[];
  datasets: Dataset[];
  xLabel: string;
  yLabel: string;
  unit: string;
  stacked: boolean;
}

export const PALETTE_VARS: [string, string][] = [
  ["--accent", "#7cc4ff"],
  ["--ai", "#a78bfa"],
  ["--ok", "#34d399"],
  ["--warn", "#fbbf24"],
  ["--bad", "#f87171"],
  ["--music", "#8ab4d6"],
];
const EXTRA = ["#c4c4cc", "#f0abfc"];

export function palette(read: (name: string) => string = () => ""): string[] {
  return [...PALETTE_VARS.map(([v, d]) => read(v).trim() || d), ...EXTRA];
}

export const CIRCULAR = new Set(["pie", "doughnut", "polararea"]);

const isPoint = (v: unknown): v is { x: number; y: number } =>
  !!v && typeof v === "object" && Number.isFinite((v as { x: unknown }).x) && Number.isFinite((v as { y: unknown }).y);

export function readChart(
  value: unknown,
  colors: string[] = palette(),
): { ok: true; spec: ChartSpec } | { ok: false; error: string } {
  const v = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const raw = Array.isArray(v.datasets)
    ? v.datasets
    : Array.isArray(v.series)
      ? v.series
      : Array.isArray(v.data)
        ? [{ data: v.data }]
        : null;
  if (!raw || raw.length === 0) return { ok: false, error: 'faltan "datasets" con datos' };
  const datasets: Dataset[] = [];
  for (const [k, item] of raw.entries()) {
    const d = (item ?? {}) as Record<string, unknown>;
    const data = Array.isArray(d.data) ? d.data : [];
    if (data.length === 0) return { ok: false, error: "un conjunto de datos está vacío" };
    if (!data.every((x) => (typeof x === "number" && Number.isFinite(x)) || isPoint(x)))
      return { ok: false, error: "hay valores que no son números" };
    datasets.push({
      label: typeof d.label === "string" && d.label ? d.label : `Serie ${k + 1}`,
      data: data as Dataset["data"],
      color: typeof d.color === "string" && d.color ? d.color : colors[k % colors.length],
    });
  }
  let type = typeof v.type === "string" ? v.type.toLowerCase() : "bar";
  if (type === "donut") type = "doughnut";
  const text = (k: string) => (typeof v[k] === "string" ? (v[k] as string) : "");
  return {
    ok: true,
    spec: {
      type,
      title: text("title"),
      labels: Array.isArray(v.labels) ? v.labels.map(String) : [],
      datasets,
      xLabel: text("xLabel"),
      yLabel: text("yLabel"),
      unit: text("unit"),
      stacked: v.stacked === true,
    },
  };
}

/** The file name of an exported chart. */
export function chartFileName(title: string): string {
  return (title || "grafico").replace(/[^A-Za-z0-9_-]+/g, "_") + ".png";
}

export interface KpiItem {
  label: string;
  value: number | string;
  unit: string;
  delta: number | null;
  hint: string;
}

export function readDelta(delta: unknown): number | null {
  if (typeof delta === "number") return Number.isFinite(delta) ? delta : null;
  if (typeof delta !== "string") return null;
  const n = Number(delta.replace("%", "").replace(",", ".").trim());
  return delta.trim() !== "" && Number.isFinite(n) ? n : null;
}

export function readKpis(value: unknown): { ok: true; items: KpiItem[] } | { ok: false; error: string } {
  const list = Array.isArray(value)
    ? value
    : value && typeof value === "object" && Array.isArray((value as { items?: unknown }).items)
      ? (value as { items: unknown[] }).items
      : null;
  if (!list) return { ok: false, error: 'cada KPI necesita "label" y "value"' };
  const items: KpiItem[] = [];
  for (const raw of list) {
    const o = (raw ?? {}) as Record<string, unknown>;
    const valueOk = typeof o.value === "number" || (typeof o.value === "string" && o.value !== "");
    if (typeof o.label !== "string" || !o.label || !valueOk)
      return { ok: false, error: 'cada KPI necesita "label" y "value"' };
    items.push({
      label: o.label,
      value: o.value as number | string,
      unit: typeof o.unit === "string" ? o.unit : "",
      delta: readDelta(o.delta),
      hint: typeof o.hint === "string" ? o.hint : "",
    });
  }
  return { ok: true, items };
}
