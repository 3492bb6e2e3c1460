// The card of a linked document or file: open it, or download it to Downloads.
import { Download, ExternalLink, File, FileSpreadsheet, FileText, Presentation } from "lucide-react";
import { SAVED_FOLDER_TEXT, openUrl } from "../actions";
import { InvalidBlock } from "../InvalidBlock";
import { safeUrl, urlHost } from "../safeUrl";
import type { BlockViewProps } from "../types";
import { useDownload } from "../useDownload";

const DOCUMENT_LABELS: Record<string, string> = {
  PDF: "PDF",
  DOCUMENT: "Documento",
  SPREADSHEET: "Hoja de cálculo",
  PRESENTATION: "Presentación",
  FILE: "Archivo",
};

const DOCUMENT_ICONS = {
  PDF: FileText,
  DOCUMENT: FileText,
  SPREADSHEET: FileSpreadsheet,
  PRESENTATION: Presentation,
  FILE: File,
};

export function DocumentBlock({ block }: BlockViewProps) {
  const [status, download] = useDownload();
  const url = safeUrl(block.content);
  if (!url) return <InvalidBlock what="el enlace" error="la dirección no es segura (solo https)" raw={block.content} />;
  const name = String(block.meta.name || "archivo");
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot + 1).toUpperCase() : "";
  const Icon = DOCUMENT_ICONS[block.type as keyof typeof DOCUMENT_ICONS] ?? File;
  return (
    <div className="rich-card rich-doc">
      <div className="rich-card-body rich-doc-row">
        <Icon size={22} aria-hidden />
        <div className="grow">
          <div className="rich-card-title">{name}</div>
          <div className="rich-note">
            {[DOCUMENT_LABELS[block.type] ?? "Archivo", ext, urlHost(url)].filter(Boolean).join(" · ")} {status}
          </div>
        </div>
        <button
          type="button"
          className="rich-btn"
          title="Abrir (se abre en tu navegador o visor predeterminado)"
          onClick={() => void openUrl(url).catch(() => {})}
        >
          <ExternalLink size={12} aria-hidden /> Abrir
        </button>
        <button
          type="button"
          className="rich-icon-btn"
          title={`Descargar a ${SAVED_FOLDER_TEXT}`}
          aria-label={`Descargar a ${SAVED_FOLDER_TEXT}`}
          onClick={() => download(url, name)}
        >
          <Download size={14} aria-hidden />
        </button>
      </div>
    </div>
  );
}
