import { useSettings } from "./store";

/** The island's root view: nothing is drawn before the settings are in. */
export function IslandRoot() {
  const { ready } = useSettings();
  if (!ready) return null;
  return (
    <div className="island">
      <div className="island-pill" aria-label="Venno Island" />
    </div>
  );
}
