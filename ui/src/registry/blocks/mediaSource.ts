// The address, title, poster and transcript of a video or audio block: a bare
// https address, or JSON when the fence names a language.
import { parseLenientJson } from "../lenientJson";
import { safeUrl } from "../safeUrl";
import type { ContentBlock } from "../types";

interface MediaSource {
  src: string | null;
  title: string;
  poster: string | null;
  transcript: unknown;
}

function mediaSource(block: ContentBlock): MediaSource | { error: string } {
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

/** A source that can play: its https address, and the title to show for it. */
export function playableSource(block: ContentBlock): (MediaSource & { src: string }) | { error: string } {
  const source = mediaSource(block);
  if ("error" in source) return source;
  if (!source.src) return { error: "falta una URL https válida" };
  return { ...source, src: source.src, title: source.title || lastSegmentOf(source.src) };
}
