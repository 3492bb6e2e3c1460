// Images and galleries with their viewer, video, audio with transcript, and
// the cards of linked documents and pages. Every address has passed safeUrl.
import { Download, ExternalLink, File, FileSpreadsheet, FileText, Presentation, ZoomIn, ZoomOut } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../ipc";
import { fetchToDownloads, openUrl, saveGeneratedFile, SAVED_FOLDER_TEXT } from "./actions";
import { InvalidBlock, Waiting } from "./InvalidBlock";
import { parseLenientJson } from "./lenientJson";
import { safeUrl, urlHost } from "./safeUrl";
import type { BlockViewProps } from "./types";

// ---- images --------------------------------------------------------------------

interface Picture {
  alt: string;
  src: string;
}

/** The file name and Base64 of an image data address. */
export function imageDataFile(src: string): { name: string; base64: string } {
  const type = /^data:image\/([^;,]+)/i.exec(src)?.[1]?.toLowerCase() ?? "png";
  const ext = type === "jpeg" ? "jpg" : type === "svg+xml" ? "svg" : type || "png";
  return { name: "imagen." + ext, base64: src.slice(src.indexOf(",") + 1) };
}

function Shimmer({ src, alt, onOpen }: Picture & { onOpen(): void }) {
  const [state, setState] = useState<"loading" | "ready" | "failed">("loading");
  if (state === "failed") return <div className="rich-note">No se pudo cargar la imagen</div>;
  return (
    <div className={"rich-image" + (state === "loading" ? " loading" : "")}>
      <img
        src={src}
        alt={alt}
        loading="lazy"
        referrerPolicy="no-referrer"
        onLoad={() => setState("ready")}
        onError={() => setState("failed")}
        onClick={() => state === "ready" && onOpen()}
      />
    </div>
  );
}

function Viewer({ images, start, onClose }: { images: Picture[]; start: number; onClose(): void }) {
  const [index, setIndex] = useState(start);
  const [zoom, setZoom] = useState(1);
  const [size, setSize] = useState("");
  const [status, setStatus] = useState("");
  const image = images[index];
  useEffect(() => {
    // Captured before the island's own keys: Escape closes the viewer, not
    // the panel under it, and the arrows stay with the viewer too.
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
      else if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
        setIndex((i) => (i + (e.key === "ArrowLeft" ? images.length - 1 : 1)) % images.length);
        setZoom(1);
      } else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", key, true);
    return () => window.removeEventListener("keydown", key, true);
  }, [images.length, onClose]);
  const clamp = (z: number) => Math.min(5, Math.max(0.25, z));
  const download = () => {
    setStatus("");
    const saved = image.src.startsWith("data:")
      ? saveGeneratedFile(imageDataFile(image.src).name, { base64: imageDataFile(image.src).base64 })
      : fetchToDownloads(image.src);
    saved.then(
      () => setStatus("Guardada en Descargas"),
      (e) => setStatus(errorText(e)),
    );
  };
  // Over the whole page: blocks contain their own painting, so the viewer
  // lives outside them.
  return createPortal(
    <div className="rich-viewer" role="dialog" aria-label={image.alt || "Imagen"} onClick={onClose}>
      <div className="rich-viewer-bar" onClick={(e) => e.stopPropagation()}>
        <span className="grow">
          {image.alt || "Imagen"} {size && <span className="rich-note">{size}</span>} {status}
        </span>
        <button
          type="button"
          className="rich-icon-btn"
          aria-label="Alejar"
          onClick={() => setZoom((z) => clamp(z - 0.25))}
        >
          <ZoomOut size={14} aria-hidden />
        </button>
        <button
          type="button"
          className="rich-icon-btn"
          aria-label="Acercar"
          onClick={() => setZoom((z) => clamp(z + 0.25))}
        >
          <ZoomIn size={14} aria-hidden />
        </button>
        <button type="button" className="rich-btn" onClick={download}>
          Descargar
        </button>
        {!image.src.startsWith("data:") && (
          <button type="button" className="rich-btn" onClick={() => void openUrl(image.src).catch(() => {})}>
            Abrir en el navegador
          </button>
        )}
        <button type="button" className="rich-btn" onClick={onClose}>
          Cerrar
        </button>
      </div>
      <div
        className="rich-viewer-stage"
        onClick={(e) => e.stopPropagation()}
        onWheel={(e) => setZoom((z) => clamp(z + (e.deltaY < 0 ? 0.15 : -0.15)))}
      >
        <img
          src={image.src}
          alt={image.alt}
          referrerPolicy="no-referrer"
          style={{ transform: `scale(${zoom})` }}
          onLoad={(e) => setSize(`${e.currentTarget.naturalWidth}×${e.currentTarget.naturalHeight}`)}
        />
      </div>
    </div>,
    document.body,
  );
}

function Gallery({ images, caption }: { images: Picture[]; caption: boolean }) {
  const [open, setOpen] = useState<number | null>(null);
  return (
    <div>
      <div className="rich-gallery" style={{ gridTemplateColumns: `repeat(${Math.min(4, images.length)}, 1fr)` }}>
        {images.map((im, k) => (
          <Shimmer key={k} {...im} onOpen={() => setOpen(k)} />
        ))}
      </div>
      {caption && images[0]?.alt && <div className="rich-note">{images[0].alt}</div>}
      {open !== null && <Viewer images={images} start={open} onClose={() => setOpen(null)} />}
    </div>
  );
}

export function ImageBlock({ block }: BlockViewProps) {
  if (block.type === "IMAGE_GALLERY")
    return <Gallery images={(block.meta.images as Picture[]) ?? []} caption={false} />;
  const src = safeUrl(block.content, true);
  if (!src) return <InvalidBlock what="la imagen" error="la dirección no es segura (solo https)" raw={block.content} />;
  return <Gallery images={[{ alt: String(block.meta.alt ?? ""), src }]} caption />;
}

// ---- video and audio -----------------------------------------------------------

interface MediaSource {
  src: string | null;
  title: string;
  poster: string | null;
  transcript: unknown;
}

function mediaSource(block: BlockViewProps["block"]): MediaSource | { error: string } {
  if (!block.meta.lang) {
    return { src: safeUrl(block.content), title: String(block.meta.label ?? ""), poster: null, transcript: null };
  }
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return { error: parsed.error };
  const v = (parsed.value ?? {}) as Record<string, unknown>;
  const str = (k: string) => (typeof v[k] === "string" ? (v[k] as string) : "");
  return {
    src: safeUrl(str("src") || str("url")),
    title: str("title"),
    poster: str("poster") ? safeUrl(str("poster"), true) : null,
    transcript: v.transcript ?? null,
  };
}

function lastSegmentOf(url: string): string {
  try {
    const path = new URL(url).pathname;
    const seg = path.slice(path.lastIndexOf("/") + 1);
    try {
      return decodeURIComponent(seg);
    } catch {
      return seg;
    }
  } catch {
    return url;
  }
}

export interface TranscriptLine {
  t: number | null;
  text: string;
}

function secondsOf(text: string): number | null {
  const m = /^(?:(\d+):)?(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  return m[1] !== undefined ? Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) : Number(m[2]) * 60 + Number(m[3]);
}

export function transcriptLines(transcript: unknown): TranscriptLine[] {
  if (typeof transcript === "string") {
    return transcript
      .split("\n")
      .filter((l) => l.trim())
      .map((l) => {
        const m = /^\s*\[?((?:\d+:)?\d{1,2}:\d{2})\]?\s*(.*)$/.exec(l);
        return m ? { t: secondsOf(m[1]), text: m[2] } : { t: null, text: l.trim() };
      });
  }
  if (Array.isArray(transcript)) {
    return transcript.map((item) => {
      const o = (item ?? {}) as Record<string, unknown>;
      const time = o.t ?? o.time;
      const t = typeof time === "number" ? time : typeof time === "string" ? secondsOf(time) : null;
      return { t, text: String(o.text ?? "") };
    });
  }
  return [];
}

export const clock = (s: number) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;

function Transcript({ lines, at, seek }: { lines: TranscriptLine[]; at: number; seek(t: number): void }) {
  return (
    <div className="rich-transcript">
      {lines.map((line, k) => {
        const next = lines.slice(k + 1).find((l) => l.t !== null);
        const current = line.t !== null && at >= line.t && (!next || next.t === null || at < next.t);
        return (
          <div
            key={k}
            className={"rich-transcript-line" + (current ? " current" : "")}
            onClick={() => line.t !== null && seek(line.t)}
          >
            {line.t !== null && <span className="rich-note">{clock(line.t)} </span>}
            {line.text}
          </div>
        );
      })}
    </div>
  );
}

function Footer({ children }: { children: ReactNode }) {
  return <div className="rich-card-foot">{children}</div>;
}

export function MediaBlock({ block }: BlockViewProps) {
  const video = block.type === "VIDEO";
  const what = video ? "el vídeo" : "el audio";
  const [failed, setFailed] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [at, setAt] = useState(0);
  const [status, setStatus] = useState("");
  const player = useRef<HTMLMediaElement | null>(null);
  if (block.state === "loading") return <Waiting text={video ? "Cargando vídeo…" : "Cargando audio…"} />;
  const source = mediaSource(block);
  if ("error" in source) return <InvalidBlock what={what} error={source.error} raw={block.content} />;
  if (!source.src) return <InvalidBlock what={what} error="falta una URL https válida" raw={block.content} />;
  const src = source.src;
  const title = source.title || lastSegmentOf(src);
  const download = () => {
    setStatus("descargando…");
    fetchToDownloads(src).then(
      () => setStatus("descargado"),
      (e) => setStatus(errorText(e)),
    );
  };
  if (video) {
    return (
      <div className="rich-card">
        <video
          className="rich-video"
          src={src}
          poster={source.poster ?? undefined}
          controls
          preload="metadata"
          playsInline
          onError={() => setFailed(true)}
        />
        {failed && <div className="rich-note">El vídeo no se pudo reproducir (formato o servidor no compatibles).</div>}
        <Footer>
          <span className="grow">{title}</span>
          <button type="button" className="rich-btn" onClick={() => void openUrl(src).catch(() => {})}>
            Abrir en el navegador
          </button>
          <button type="button" className="rich-btn" onClick={download}>
            Descargar
          </button>
          {status && <span className="rich-note">{status}</span>}
        </Footer>
      </div>
    );
  }
  const lines = transcriptLines(source.transcript);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">{title}</span>
        <label>
          Velocidad{" "}
          <select
            value={speed}
            onChange={(e) => {
              const v = Number(e.currentTarget.value);
              setSpeed(v);
              if (player.current) player.current.playbackRate = v;
            }}
          >
            {[0.5, 0.75, 1, 1.25, 1.5, 2].map((v) => (
              <option key={v} value={v}>
                {v}×
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="rich-btn" onClick={download}>
          Descargar
        </button>
        {status && <span className="rich-note">{status}</span>}
      </div>
      <audio
        ref={(el) => {
          player.current = el;
        }}
        className="rich-audio"
        src={src}
        controls
        preload="metadata"
        onError={() => setFailed(true)}
        onTimeUpdate={(e) => setAt(e.currentTarget.currentTime)}
      />
      {failed && <div className="rich-note">No se pudo reproducir el audio.</div>}
      {lines.length > 0 && (
        <Transcript
          lines={lines}
          at={at}
          seek={(t) => {
            if (!player.current) return;
            player.current.currentTime = t;
            void player.current.play().catch(() => {});
          }}
        />
      )}
    </div>
  );
}

// ---- documents and links ---------------------------------------------------------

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
  const [status, setStatus] = useState("");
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
          onClick={() => {
            setStatus("descargando…");
            fetchToDownloads(url, name).then(
              () => setStatus("descargado"),
              (e) => setStatus(errorText(e)),
            );
          }}
        >
          <Download size={14} aria-hidden />
        </button>
      </div>
    </div>
  );
}

export function LinkBlock({ block }: BlockViewProps) {
  const url = safeUrl(block.content);
  if (!url) return <InvalidBlock what="el enlace" error="la dirección no es segura (solo https)" raw={block.content} />;
  const parsed = new URL(url);
  const host = parsed.host.replace(/^www\./, "");
  return (
    <button
      type="button"
      className="rich-card rich-link-card"
      title={url}
      onClick={() => void openUrl(url).catch(() => {})}
    >
      <div className="rich-card-title">{String(block.meta.label || host)}</div>
      <div className="rich-note">
        {parsed.host}
        {parsed.pathname !== "/" ? parsed.pathname : ""}
      </div>
    </button>
  );
}
