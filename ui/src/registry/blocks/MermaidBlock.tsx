// Diagrams from text through Mermaid in its strict mode: no HTML labels, no
// click handlers, and directives in the text cannot loosen either.
import { Minus, Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../ipc";
import { copyText, saveGeneratedFile } from "../actions";
import { svgToPngBase64 } from "../svgToPng";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { once } from "../lazy";
import { TrustedMarkup } from "../markup";
import type { BlockViewProps } from "../types";

export const MERMAID_CONFIG = {
  startOnLoad: false,
  theme: "dark",
  securityLevel: "strict",
  htmlLabels: false,
  flowchart: { htmlLabels: false },
  fontFamily: "Segoe UI Variable Text, Segoe UI, sans-serif",
  // Keys an %%{init}%% directive or the text's front matter may not change.
  secure: [
    "secure",
    "securityLevel",
    "startOnLoad",
    "maxTextSize",
    "maxEdges",
    "htmlLabels",
    "flowchart",
    "dompurifyConfig",
    "themeCSS",
    "fontFamily",
  ],
} as const;

export const loadMermaid = once(async () => {
  const { default: mermaid } = await import("mermaid");
  mermaid.initialize(MERMAID_CONFIG as unknown as Parameters<typeof mermaid.initialize>[0]);
  return mermaid;
});

let renders = 0;

/**
 * Mermaid draws into the live page before it sanitizes its output, so markup
 * in a label would exist there for a moment (an image with an error handler
 * fires). Tags other than its line break are written as entities, which it
 * shows as text.
 */
export function neutralizeMarkup(text: string): string {
  return text.replace(/<(?!br\s*\/?>)(?=[A-Za-z/!?])/gi, "&lt;");
}

export async function renderDiagram(text: string): Promise<string> {
  const mermaid = await loadMermaid();
  const safe = neutralizeMarkup(text);
  await mermaid.parse(safe);
  const { svg } = await mermaid.render(`venno-diagram-${++renders}`, safe);
  return svg;
}

export function MermaidBlock({ block }: BlockViewProps) {
  const [svg, setSvg] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [zoom, setZoom] = useState(1);
  const [status, setStatus] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const loading = block.state === "loading";
  useEffect(() => {
    if (loading) return;
    let live = true;
    setSvg(null);
    setError(null);
    renderDiagram(block.content).then(
      (out) => live && setSvg(out),
      (e) => live && setError(errorText(e).split("\n").slice(0, 4).join(" ")),
    );
    return () => {
      live = false;
    };
  }, [block.content, loading]);
  if (loading) return <Waiting text="Dibujando diagrama…" />;
  if (error !== null) return <InvalidBlock what="el diagrama" error={error} raw={block.content} />;
  if (svg === null) return <Waiting text="Dibujando diagrama…" />;
  const png = () => {
    const el = box.current?.querySelector("svg");
    if (!el) return;
    svgToPngBase64(el as SVGSVGElement, 2 / zoom, "#16161a")
      .then((base64) => saveGeneratedFile("diagrama.png", { base64 }))
      .then(
        () => setStatus(""),
        () => setStatus("No se pudo convertir a PNG; descarga el SVG."),
      );
  };
  const step = (d: number) => setZoom((z) => Math.round(Math.min(3, Math.max(0.4, z + d)) * 10) / 10);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">Diagrama</span>
        <button type="button" className="rich-icon-btn" aria-label="Alejar" onClick={() => step(-0.2)}>
          <Minus size={13} aria-hidden />
        </button>
        <span>{Math.round(zoom * 100)}%</span>
        <button type="button" className="rich-icon-btn" aria-label="Acercar" onClick={() => step(0.2)}>
          <Plus size={13} aria-hidden />
        </button>
        <button type="button" className="rich-btn" onClick={() => void copyText(block.content).catch(() => {})}>
          Copiar código
        </button>
        <button
          type="button"
          className="rich-btn"
          onClick={() => void saveGeneratedFile("diagrama.svg", { text: svg }).catch(() => {})}
        >
          Descargar SVG
        </button>
        <button type="button" className="rich-btn" onClick={png}>
          Descargar PNG
        </button>
      </div>
      <div className="rich-diagram" ref={box}>
        <TrustedMarkup
          source="mermaid"
          as="div"
          html={svg}
          style={{ transform: `scale(${zoom})`, transformOrigin: "top left" }}
        />
      </div>
      {status && <div className="rich-note">{status}</div>}
    </div>
  );
}
