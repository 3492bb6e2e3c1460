// State the shell shares with panels and settings.
import { observable } from "../lib/observable";

/** Drag-to-place: the next press on the island moves it sideways. */
export const placingMode = observable(false);
/** The profile whose position the next placement writes, if any. */
export const placingProfileId = observable<string | null>(null);
/** Panels that take dropped files while they are open, by panel id. */
export const panelDropHandlers = new Map<string, (paths: string[]) => void>();
/** Files handed to the chat panel to attach. */
export const pendingAiFiles = observable<string[]>([]);
