import { useSettings } from "./store";
import { IslandShell } from "./island/IslandShell";

/** The island's root view: nothing is drawn before the settings are in. */
export function IslandRoot() {
  const { ready } = useSettings();
  if (!ready) return null;
  return <IslandShell />;
}
