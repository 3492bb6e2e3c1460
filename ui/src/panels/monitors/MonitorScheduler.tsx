import { useSettings } from "../../store";
import { useMonitorScheduler } from "./scheduler";

/** The monitor checks run for as long as the page does, whatever the island shows. */
export function MonitorScheduler() {
  useMonitorScheduler(useSettings().settings);
  return null;
}
