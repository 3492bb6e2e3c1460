// Where a click on the pill itself leads, by display state.
import type { Activity } from "./activities";
import { activityPanel } from "./ActivityView";
import type { DisplayState } from "./sizes";

export interface PillClick {
  /** The panel to open. */
  open?: string;
  /** The activity to dismiss first. */
  dismiss?: string;
}

export function pillClick(
  state: DisplayState,
  compact: boolean,
  activity: Activity | null,
  placing: boolean,
): PillClick {
  if (placing) return {};
  if (state === "rec") return { open: "recorder" };
  if (state === "compact" || (state === "hover" && compact)) return { open: "music" };
  if (state === "activity" && activity) return { dismiss: activity.id, open: activityPanel[activity.kind] };
  return {};
}
