// A file's picture: the shell's thumbnail when it has one, else an icon for
// the file's kind. Thumbnails are kept for the page's life.
import {
  File,
  FileArchive,
  FileCodeCorner,
  FileHeadphone,
  FileImage,
  FilePlay,
  FileText,
  Folder,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useState } from "react";
import { filesApi } from "../../ipc/files";

const thumbCache = new Map<string, string | null>();
// One question per path at a time, however many thumbnails show it.
const asking = new Map<string, Promise<string | null>>();

function askThumb(path: string, size: number): Promise<string | null> {
  let pending = asking.get(path);
  if (!pending) {
    pending = filesApi.thumb(path, Math.min(256, size * 2)).then((data) => {
      const value = typeof data === "string" && data !== "" ? data : null;
      thumbCache.set(path, value);
      return value;
    });
    asking.set(path, pending);
    // A failure is not cached: the next showing asks again.
    pending.then(
      () => asking.delete(path),
      () => asking.delete(path),
    );
  }
  return pending;
}

const KIND_ICONS: Record<string, LucideIcon> = {
  image: FileImage,
  video: FilePlay,
  audio: FileHeadphone,
  text: FileText,
  pdf: FileText,
  code: FileCodeCorner,
  archive: FileArchive,
  folder: Folder,
};

export function kindIcon(kind: string | undefined): LucideIcon {
  return (kind && KIND_ICONS[kind]) || File;
}

export interface FileThumbProps {
  path: string;
  kind?: string;
  size?: number;
}

export function FileThumb({ path, kind, size = 56 }: FileThumbProps) {
  const [image, setImage] = useState<string | null | undefined>(() => thumbCache.get(path));

  useEffect(() => {
    if (thumbCache.has(path)) {
      setImage(thumbCache.get(path));
      return;
    }
    setImage(undefined);
    let live = true;
    askThumb(path, size).then(
      (value) => {
        if (live) setImage(value);
      },
      () => {
        if (live) setImage(null);
      },
    );
    return () => {
      live = false;
    };
  }, [path, size]);

  if (image) {
    return (
      <img
        className="file-thumb"
        src={image}
        alt=""
        draggable={false}
        style={{ width: size, height: size, objectFit: "contain", borderRadius: 10, display: "block" }}
      />
    );
  }
  const Icon = kindIcon(kind);
  return (
    <span
      className="file-thumb file-thumb-placeholder"
      data-kind={kind ?? "other"}
      style={{
        width: size,
        height: size,
        borderRadius: 10,
        background: "var(--surface-2, rgba(255,255,255,0.11))",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        flex: "none",
      }}
    >
      <Icon size={Math.round(size * 0.45)} strokeWidth={1.8} />
    </span>
  );
}
