// The recorder panel's rules as plain functions: the time shown, the choices
// made while idle (one record, changed through named actions) and the options
// sent.
import type { RecOptions, RecorderState } from "../../ipc/types";
import { withField, type FieldSet } from "../../lib/record";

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

export type Region = [number, number, number, number];

export interface RecChoices {
  target: Target;
  windowTitle: string;
  region: Region;
  fps: number;
  quality: Quality;
  format: Format;
  /** "" records into the default folder. */
  outDir: string;
  /** "" records without a microphone. */
  mic: string;
}

export const INITIAL_CHOICES: RecChoices = {
  target: "screen",
  windowTitle: "",
  region: [0, 0, 1280, 720],
  fps: 30,
  quality: "medium",
  format: "mp4",
  outDir: "",
  mic: "",
};

/** The choices a control sets as they are; the region and the folder go through their own actions. */
export type PlainChoices = Pick<RecChoices, "target" | "windowTitle" | "fps" | "quality" | "format" | "mic">;

export type RecAction =
  | FieldSet<PlainChoices>
  /** The open windows as the core listed them. */
  | { type: "windowsListed"; titles: readonly string[] }
  /** The text typed into one of the region's four fields (x, y, width, height). */
  | { type: "regionField"; index: number; text: string }
  /** What the folder picker answered; nothing picked keeps the folder. */
  | { type: "folderPicked"; picked: readonly string[] };

export function recChoices(c: RecChoices, a: RecAction): RecChoices {
  switch (a.type) {
    case "set":
      return withField(c, a);
    case "windowsListed":
      // The first window stands chosen until the user picks another; a choice already made stays.
      return c.windowTitle === "" && a.titles.length > 0 ? { ...c, windowTitle: a.titles[0] } : c;
    case "regionField": {
      const value = regionValue(a.text);
      return { ...c, region: c.region.map((n, k) => (k === a.index ? value : n)) as Region };
    }
    case "folderPicked":
      return a.picked.length > 0 ? { ...c, outDir: a.picked[0] } : c;
  }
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
