// The recorder panel's rules as plain functions: the time shown and the
// options sent.
import type { RecOptions, RecorderState } from "../../ipc/types";

export type Target = RecOptions["target"];
export type Quality = RecOptions["quality"];
export type Format = RecOptions["format"];

export const IDLE: RecorderState = { status: "idle", elapsedMs: 0, output: "", encoder: "" };
export const FPS_CHOICES = [15, 24, 30, 60] as const;
export const QUALITIES: readonly { value: Quality; label: string }[] = [
  { value: "high", label: "Calidad alta" },
  { value: "medium", label: "Calidad media" },
  { value: "low", label: "Calidad baja" },
];

/** While recording the core's time runs on from when the record came; paused it stands. */
export function shownElapsed(record: RecorderState, receivedAt: number, now: number): number {
  if (record.status === "recording") return record.elapsedMs + Math.max(0, now - receivedAt);
  if (record.status === "paused") return record.elapsedMs;
  return 0;
}

/** A region field's text as an integer; anything else counts as 0. */
export function regionValue(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && text.trim() !== "" ? n : 0;
}

export interface RecChoices {
  target: Target;
  windowTitle: string;
  region: [number, number, number, number];
  fps: number;
  quality: Quality;
  format: Format;
  outDir: string;
  mic: string;
}

/** What recorder_start gets: an empty folder or microphone is left out. */
export function recOptions(c: RecChoices): RecOptions {
  const options: RecOptions = {
    target: c.target,
    windowTitle: c.windowTitle,
    region: c.region.map((n) => Math.trunc(n)) as RecOptions["region"],
    fps: c.fps,
    quality: c.quality,
    format: c.format,
  };
  if (c.outDir) options.outDir = c.outDir;
  if (c.mic) options.mic = c.mic;
  return options;
}
