// The screen recorder.
import { invoke } from "./host";
import type * as T from "./types";

export const recorderApi = {
  /** The folder recordings go to when none is chosen. */
  folder: () => invoke<string>("recorder_folder"),
  mics: () => invoke<string[]>("recorder_mics"),
  pause: () => invoke<T.RecorderState>("recorder_pause"),
  recovered: () => invoke<T.RecoveredRecordings>("recorder_recovered"),
  dismissRecovered: () => invoke<null>("recorder_recovered_dismiss"),
  resume: () => invoke<T.RecorderState>("recorder_resume"),
  start: (options: T.RecOptions) => invoke<T.RecorderState>("recorder_start", { options }),
  state: () => invoke<T.RecorderState>("recorder_state"),
  stop: () => invoke<T.RecorderState>("recorder_stop"),
  windows: () => invoke<string[]>("recorder_windows"),
};

export const recorderEvents = {
  state: "recorder://state",
  recovered: "recorder://recovered",
} as const;
