// The compressor's rules as plain functions: the job (its paths and options,
// one record changed through named actions), what the core is asked, the
// result cards and the progress bar.
import type { CompressResult, OptimizeRequest } from "../../ipc/types";
import { withField, type FieldSet } from "../../lib/record";
import { addPaths, baseName } from "../../paths";

export type Mode = "zip" | "media";

export interface CompressJob {
  paths: string[];
  mode: Mode;
  /** The ZIP's deflate level, 0 to 9. */
  level: number;
  profile: string;
  quality: number;
  /** The longest side in pixels; 0 leaves it to the profile. */
  maxSize: number;
  /** "" keeps the format (JPEG where it cannot). */
  format: string;
}

/** A new job over the files handed over (each once), with the default options. */
export const initialJob = (handedOver: readonly string[]): CompressJob => ({
  paths: addPaths([], handedOver),
  mode: "zip",
  level: 6,
  profile: "discord",
  quality: 80,
  maxSize: 0,
  format: "",
});

/** The options a control sets as they are; the paths change only through their own actions. */
export type JobOptions = Omit<CompressJob, "paths">;

export type JobAction =
  | FieldSet<JobOptions>
  /** Files picked or dropped: each path once, after the ones already there. */
  | { type: "added"; paths: readonly string[] }
  | { type: "removed"; path: string };

export function compressJob(job: CompressJob, a: JobAction): CompressJob {
  switch (a.type) {
    case "set":
      return withField(job, a);
    case "added":
      return { ...job, paths: addPaths(job.paths, a.paths) };
    case "removed":
      return { ...job, paths: job.paths.filter((p) => p !== a.path) };
  }
}

/** What compress_media gets for one of the job's files. */
export function mediaRequest(job: CompressJob, path: string): OptimizeRequest {
  return { path, profile: job.profile, quality: job.quality, maxSize: job.maxSize, format: job.format };
}

export interface Profile {
  value: string;
  label: string;
  note: string;
}

export const PROFILES: readonly Profile[] = [
  { value: "discord", label: "Discord", note: "< 10 MB" },
  { value: "web", label: "Web", note: "Ligero" },
  { value: "email", label: "Correo", note: "Pequeño" },
  { value: "general", label: "General", note: "Equilibrado" },
];

export const MAX_SIZES = [0, 480, 720, 1080, 1280, 1600, 1920, 2560] as const;

export const FORMATS: readonly { value: string; label: string }[] = [
  { value: "", label: "Formato: igual / JPG" },
  { value: "jpg", label: "JPEG" },
  { value: "webp", label: "WebP" },
  { value: "png", label: "PNG" },
  { value: "avif", label: "AVIF" },
];

export function maxSizeLabel(n: number): string {
  return n === 0 ? "Resolución: según perfil" : `Máx. ${n}px`;
}

export interface ResultCard {
  path: string;
  original: number;
  result: number;
  name: string;
  error?: string;
}

/** "−50%" when the result is smaller (or equal), "+20%" when larger, "" without an original size. */
export function changeText(original: number, result: number): string {
  if (original <= 0) return "";
  if (result <= original) return `−${Math.round((1 - result / original) * 100)}%`;
  return `+${Math.round((result / original - 1) * 100)}%`;
}

/** A finished job's card, named by the last part of the output path. */
export function resultCard(r: CompressResult): ResultCard {
  return { ...r, name: baseName(r.path) };
}

/** A failed file's card, named by its input. */
export function failedCard(path: string, error: string): ResultCard {
  return { path, original: 0, result: 0, name: baseName(path), error };
}

/** How full the progress bar is, in percent. */
export function progressPercent(done: number, total: number): number {
  return total > 0 ? Math.min(100, (done / total) * 100) : 0;
}
