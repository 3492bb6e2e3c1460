// The viewer of a gallery's images over the whole page: zoom, arrows, download.
import { ZoomIn, ZoomOut } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../../ipc";
import { useOverlayArea } from "../../lib/overlays";
import { fetchToDownloads, openUrl, saveGeneratedFile } from "../actions";

export interface Picture {
  alt: string;
  src: string;
}

/** The file name and Base64 of an image data address. */
export function imageDataFile(src: string): { name: string; base64: string } {
  const type = /^data:image\/([^;,]+)/i.exec(src)?.[1]?.toLowerCase() ?? "png";
  const ext = type === "jpeg" ? "jpg" : type === "svg+xml" ? "svg" : type || "png";
  return { name: "imagen." + ext, base64: src.slice(src.indexOf(",") + 1) };
}

export function ImageViewer({ images, start, onClose }: { images: Picture[]; start: number; onClose(): void }) {
  const [index, setIndex] = useState(start);
  const [zoom, setZoom] = useState(1);
  const [size, setSize] = useState("");
  const [status, setStatus] = useState("");
  const image = images[index];
  // Drawn over the whole page, beyond the island's box: the window takes its clicks.
  const root = useRef<HTMLDivElement>(null);
  useOverlayArea(root);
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
    <div ref={root} className="rich-viewer" role="dialog" aria-label={image.alt || "Imagen"} onClick={onClose}>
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
