// Where a click on the pill itself leads, by display state.
import type { Activity } from "./activities";
import type { DisplayState } from "./sizes";

export interface PillClick {
  /** The panel to open. */
  open?: string;
  /** The activity to dismiss first. */
  dismiss?: string;
}

/** Which panel a click on an activity of this kind opens. */
export const activityPanel: Record<string, string> = {
  volume: "audio",
  notification: "notifications",
  privacy: "camera",
  clipboard: "clipboard",
  monitor: "monitors",
  timer: "clock",
  download: "downloads",
  transfer: "transfer",
};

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
