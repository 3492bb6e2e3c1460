// A chart with its data to copy and its picture to export.
import { useRef, useState } from "react";
import { errorText } from "../../ipc";
import { copyText, saveGeneratedFile } from "../actions";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import { svgToPngBase64 } from "../svgToPng";
import type { BlockViewProps } from "../types";
import { chartFileName, readChart } from "./chartSpec";
import { ChartView, themePalette } from "./ChartView";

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
