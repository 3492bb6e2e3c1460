// A video from an https address, with its poster; opened in the browser or
// downloaded when the web view cannot play it.
import { useState } from "react";
import { openUrl } from "../actions";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import type { BlockViewProps } from "../types";
import { useDownload } from "../useDownload";
import { playableSource } from "./mediaSource";

export function VideoBlock({ block }: BlockViewProps) {
  const [failed, setFailed] = useState(false);
  const [status, download] = useDownload();
  if (block.state === "loading") return <Waiting text="Cargando vídeo…" />;
  const source = playableSource(block);
  if ("error" in source) return <InvalidBlock what="el vídeo" error={source.error} raw={block.content} />;
  const { src, title } = source;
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
      <div className="rich-card-foot">
        <span className="grow">{title}</span>
        <button type="button" className="rich-btn" onClick={() => void openUrl(src).catch(() => {})}>
          Abrir en el navegador
        </button>
        <button type="button" className="rich-btn" onClick={() => download(src)}>
          Descargar
        </button>
        {status && <span className="rich-note">{status}</span>}
      </div>
    </div>
  );
}
