// The status panels' readings: drives, system load, cloud clients.
import { invoke } from "./host";
import type * as T from "./types";

export const statusApi = {
  cloud: () => invoke<T.CloudProvider[]>("cloud_status"),
  drives: () => invoke<T.DriveInfo[]>("storage_drives"),
  systemStats: () => invoke<T.SystemStats>("system_stats"),
};
