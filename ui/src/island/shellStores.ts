// State the shell shares with panels and settings.
import { observable, registry } from "../lib/observable";
import type { PanelId } from "../panels/ids";

/** Drag-to-place: the next press on the island moves it sideways. */
export const placingMode = observable(false);
/** The profile whose position the next placement writes, if any. */
export const placingProfileId = observable<string | null>(null);

export type DropHandler = (paths: string[]) => void;
/** Panels that take dropped files while they are open; each registers itself while mounted. */
export const panelDropHandlers = registry<PanelId, DropHandler>();

/** Files handed to the chat panel to attach. */
export const pendingAiFiles = observable<string[]>([]);
/**
 * Whether the island is out of sight: the foreground rules hide it (full
 * screen, overlay) or the window is not shown. Loops that only decorate the
 * island can rest while it holds.
 */
export const islandHidden = observable(false);
