import { useSettings } from "./store";
import { IslandShell } from "./island/IslandShell";
import { TaskReminders } from "./panels/tasks/TaskReminders";
import { useMonitorScheduler } from "./panels/monitors/scheduler";

/** The monitor checks run for as long as the page does, whatever the island shows. */
function MonitorScheduler() {
  useMonitorScheduler(useSettings().settings);
  return null;
}

/** The island's root view: nothing is drawn before the settings are in. */
export function IslandRoot() {
  const { ready } = useSettings();
  if (!ready) return null;
  return (
    <>
      <MonitorScheduler />
      <IslandShell />
      <TaskReminders />
    </>
  );
}
