// The shell's views that the resting pill never draws, each loaded after the
// first frame (lib/firstFrame) and then fetched at once, before anyone asks.
import { deferredView } from "../lib/firstFrame";

export const IslandContextMenu = deferredView(() => import("./ContextMenu").then((m) => m.IslandContextMenu));
export const HoverBar = deferredView(() => import("./HoverBar").then((m) => m.HoverBar));
export const ActivityView = deferredView(() => import("./ActivityView").then((m) => m.ActivityView));
export const DropSplitView = deferredView(() => import("../pill/DropSplitView").then((m) => m.DropSplitView));
export const RecordingPill = deferredView(() => import("../pill/RecordingPill").then((m) => m.RecordingPill));
