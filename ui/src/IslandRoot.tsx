import { useSettings } from "./store";
import { IslandShell } from "./island/IslandShell";
import { deferredView } from "./lib/firstFrame";
import { Suspense } from "react";

// Background work with nothing to draw: it starts once the island is on screen.
const TaskReminders = deferredView(() => import("./panels/tasks/TaskReminders").then((m) => m.TaskReminders));
const MonitorScheduler = deferredView(() =>
  import("./panels/monitors/MonitorScheduler").then((m) => m.MonitorScheduler),
);

/** The island's root view: nothing is drawn before the settings are in. */
export function IslandRoot() {
  const { ready } = useSettings();
  if (!ready) return null;
  return (
    <>
      <Suspense fallback={null}>
        <MonitorScheduler />
      </Suspense>
      <IslandShell />
      <Suspense fallback={null}>
        <TaskReminders />
      </Suspense>
    </>
  );
}
