// An image or a gallery; a picture opens in the viewer once it has loaded.
import { useState } from "react";
import { InvalidBlock } from "../InvalidBlock";
import { safeUrl } from "../safeUrl";
import type { BlockViewProps } from "../types";
import { ImageViewer, type Picture } from "./ImageViewer";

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
      {open !== null && <ImageViewer images={images} start={open} onClose={() => setOpen(null)} />}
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
