import { useSettings } from "./store";
import { IslandShell } from "./island/IslandShell";
import { TaskReminders } from "./panels/tasks/TaskReminders";

/** The island's root view: nothing is drawn before the settings are in. */
export function IslandRoot() {
  const { ready } = useSettings();
  if (!ready) return null;
  return (
    <>
      <IslandShell />
      <TaskReminders />
    </>
  );
}
