// The code view: highlighted rows, line numbers, download, copy and a live
// preview of the languages a browser can show.
import { Download, Eye, FileCode2, Hash, SquareCode } from "lucide-react";
import { useState } from "react";
import { saveGeneratedFile } from "../actions";
import { CodeLines } from "../CodeLines";
import { CopyButton } from "../CopyButton";
import type { PreviewSource } from "../previewDocument";
import { PreviewView } from "../PreviewView";
import type { BlockViewProps } from "../types";
import { downloadExtension, languageName, lastSegment, startsWithSvg } from "./codeNames";

const SAMPLE =
  '<div style="font-family:sans-serif;padding:16px"><h1>Título</h1><p>Texto de ejemplo</p><button>Botón</button></div>';

export function codePreviewSource(
  lang: string,
  content: string,
  siblingCss: string[],
  siblingJs: string[],
): PreviewSource {
  if (lang === "jsx" || lang === "tsx") return { css: [], js: [], component: { code: content, lang } };
  if (lang === "css" || lang === "scss") return { css: [content], js: [], html: SAMPLE };
  if (lang === "javascript") return { css: [], js: [content] };
  if (lang === "xml" && startsWithSvg(content)) return { css: [], js: [], svg: content };
  return { css: siblingCss, js: siblingJs, html: content };
}

export function CodeBlock({ block }: BlockViewProps) {
  const lang = String(block.meta.lang ?? "");
  const filename = typeof block.meta.filename === "string" ? block.meta.filename : "";
  const lines = block.content.split("\n");
  // Until the user picks, the line count decides: a block typed out grows
  // past the threshold after its first drawing.
  const [chosen, setChosen] = useState<boolean | null>(null);
  const numbers = chosen ?? lines.length > 6;
  const [all, setAll] = useState(false);
  const [preview, setPreview] = useState(false);
  const loading = block.state === "loading";
  const canPreview = Boolean(block.meta.previewable) && !loading && (lang !== "xml" || startsWithSvg(block.content));

  if (preview && canPreview) {
    const source = codePreviewSource(
      lang,
      block.content,
      (block.meta.siblingCss as string[]) ?? [],
      (block.meta.siblingJs as string[]) ?? [],
    );
    return <PreviewView source={source} onShowCode={() => setPreview(false)} />;
  }
  const download = () => {
    const name = filename ? lastSegment(filename) : "codigo." + downloadExtension(lang);
    void saveGeneratedFile(name, { text: block.content }).catch(() => {});
  };
  return (
    <div className="rich-card rich-code-block">
      <div className="rich-card-head">
        {filename ? <FileCode2 size={13} aria-hidden /> : <SquareCode size={13} aria-hidden />}
        <span className="grow">{filename || languageName(lang)}</span>
        {loading && <span className="rich-dot" title="Generando" />}
        {canPreview && (
          <button type="button" className="rich-btn" onClick={() => setPreview(true)}>
            <Eye size={12} aria-hidden /> Vista previa
          </button>
        )}
        <button
          type="button"
          className={"rich-icon-btn" + (numbers ? " on" : "")}
          title="Números de línea"
          aria-label="Números de línea"
          aria-pressed={numbers}
          onClick={() => setChosen(!numbers)}
        >
          <Hash size={13} aria-hidden />
        </button>
        <button type="button" className="rich-icon-btn" title="Descargar" aria-label="Descargar" onClick={download}>
          <Download size={13} aria-hidden />
        </button>
        <CopyButton text={block.content} />
      </div>
      <CodeLines code={block.content} lang={lang} numbers={numbers} limit={all ? undefined : 22} />
      {lines.length > 22 && (
        <div className="rich-card-foot">
          <button type="button" className="rich-btn" onClick={() => setAll((a) => !a)}>
            {all ? "Contraer" : `Mostrar las ${lines.length} líneas`}
          </button>
        </div>
      )}
    </div>
  );
}
