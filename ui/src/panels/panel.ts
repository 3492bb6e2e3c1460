// What every panel is given, the ids panels are known by and their sizes and
// icons. It imports no panel, so panels and their helpers use it without
// reaching the panel table (which loads the panels).
import { observable } from "../lib/observable";
import type { LabelKey } from "./labels";
import { panelOrder, type PanelId } from "./ids";

export { panelOrder, type PanelId } from "./ids";

export interface PanelProps {
  /** Closes the panel; hover stays up for a moment so the icons are at hand. */
  onClose(): void;
  /** Opens another panel in this one's place. */
  open(id: string): void;
}

export interface PanelInfo {
  id: PanelId;
  label: LabelKey;
  icon: string;
  w: number;
  h: number;
  /** The island window takes keyboard focus while the panel is open. */
  kbd: boolean;
}

const rank = (id: string) => (panelOrder as readonly string[]).indexOf(id);

const infos: PanelInfo[] = [
  { id: "search", label: "searchApps", icon: "search", w: 520, h: 380, kbd: true },
  { id: "music", label: "music", icon: "eighth-note", w: 540, h: 190, kbd: false },
  { id: "lyrics", label: "lyrics", icon: "eighth-note", w: 460, h: 380, kbd: false },
  { id: "shelf", label: "shelf", icon: "hand", w: 470, h: 330, kbd: false },
  { id: "notifications", label: "notifications", icon: "bell", w: 450, h: 400, kbd: false },
  { id: "storage", label: "storage", icon: "hard-drive", w: 440, h: 320, kbd: false },
  { id: "cloud", label: "cloud", icon: "cloud", w: 440, h: 300, kbd: false },
  { id: "system", label: "system", icon: "activity", w: 430, h: 270, kbd: false },
  { id: "settings", label: "settings", icon: "settings", w: 640, h: 520, kbd: true },
  { id: "monitors", label: "monitors", icon: "server", w: 490, h: 420, kbd: true },
  { id: "terminal", label: "terminal", icon: "square-terminal", w: 620, h: 420, kbd: true },
  { id: "clock", label: "clock", icon: "clock-3", w: 450, h: 330, kbd: true },
  { id: "calendar", label: "calendar", icon: "calendar-days", w: 480, h: 420, kbd: true },
  { id: "weather", label: "weather", icon: "cloud-sun", w: 450, h: 290, kbd: true },
  { id: "tasks", label: "tasks", icon: "list-todo", w: 470, h: 420, kbd: true },
  { id: "transfer", label: "transfer", icon: "arrow-left-right", w: 540, h: 440, kbd: true },
  { id: "ai", label: "ai", icon: "bot", w: 580, h: 430, kbd: true },
  { id: "translator", label: "translator", icon: "languages", w: 520, h: 380, kbd: true },
  { id: "compressor", label: "compressor", icon: "file-archive", w: 500, h: 430, kbd: true },
  { id: "recorder", label: "recorder", icon: "video", w: 470, h: 400, kbd: true },
  { id: "audio", label: "audio", icon: "volume-2", w: 430, h: 360, kbd: false },
  { id: "connections", label: "connections", icon: "wifi", w: 440, h: 270, kbd: false },
  { id: "camera", label: "camera", icon: "camera", w: 430, h: 280, kbd: false },
  { id: "memory", label: "memory", icon: "brain-circuit", w: 640, h: 460, kbd: true },
  { id: "plugins", label: "plugins", icon: "puzzle", w: 520, h: 420, kbd: true },
  { id: "clipboard", label: "clipboard", icon: "clipboard-list", w: 470, h: 400, kbd: true },
  { id: "downloads", label: "downloads", icon: "arrow-down-to-line", w: 480, h: 420, kbd: false },
];

/** Every panel, in display order. */
export const panelCatalog: readonly PanelInfo[] = [...infos].sort((a, b) => rank(a.id) - rank(b.id));

const byId = new Map<string, PanelInfo>(panelCatalog.map((p) => [p.id, p]));

export function panelInfo(id: string | null | undefined): PanelInfo | undefined {
  return id ? byId.get(id) : undefined;
}

/** A panel may ask to be drawn at another size; cleared whenever the open panel changes. */
export const panelSizeOverride = observable<{ w: number; h: number } | null>(
  null,
  (a, b) => a === b || (a !== null && b !== null && a.w === b.w && a.h === b.h),
);
