// The application: quitting, its own process, links, and updates.
import { invoke } from "./host";
import type * as T from "./types";

export const appApi = {
  openUrl: (url: string) => invoke<null>("open_url", { url }),
  processStats: () => invoke<T.ProcessStats>("app_process_stats"),
  quit: () => invoke<null>("app_quit"),
  updateCheck: (channel: string) => invoke<T.UpdateInfo>("updater_check", { channel }),
  updateInstall: (channel: string) => invoke<null>("updater_install", { channel }),
};

export const appEvents = {
  updaterProgress: "updater://progress",
} as const;
