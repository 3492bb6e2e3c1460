// The downloads folder and what arrives in it.
import { invoke } from "./host";
import type * as T from "./types";

export const downloadsApi = {
  folder: () => invoke<string>("downloads_folder"),
  list: (limit = 40) => invoke<T.DownloadEntry[]>("downloads_list", { limit }),
};

export const downloadsEvents = {
  done: "downloads://done",
  progress: "downloads://progress",
  changed: "downloads://changed",
} as const;
