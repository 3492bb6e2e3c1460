// The status panels' readings: drives, system load, cloud clients.
import { sharedPoll } from "../lib/sharedPoll";
import { invoke } from "./host";
import type * as T from "./types";

export const statusApi = {
  cloud: () => invoke<T.CloudProvider[]>("cloud_status"),
  drives: () => invoke<T.DriveInfo[]>("storage_drives"),
  systemStats: () => invoke<T.SystemStats>("system_stats"),
};

/** system_stats as its pollers (the gamer bar, the system panel) share it: one call per tick of the fastest. */
export const systemStatsPoll = sharedPoll(statusApi.systemStats);
