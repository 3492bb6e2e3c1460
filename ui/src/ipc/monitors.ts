// Server and website checks.
import { invoke } from "./host";
import type * as T from "./types";

export const monitorsApi = {
  checkServer: (host: string, port: number, protocol: string) =>
    invoke<T.MonitorResult>("monitor_check_server", { host, port, protocol }),
  checkWebsite: (url: string) => invoke<T.MonitorResult>("monitor_check_website", { url }),
};
