// The panels the island can show, in the order of the hover bar's extra grid.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { observable } from "../lib/observable";
import type { LabelKey } from "./labels";
import { panelOrder, type PanelId } from "./ids";
import { ShelfHost } from "./ShelfHost";

export interface PanelProps {
  /** Closes the panel; hover stays up for a moment so the icons are at hand. */
  onClose(): void;
  /** Opens another panel in this one's place. */
  open(id: string): void;
}

export interface PanelEntry {
  id: PanelId;
  label: LabelKey;
  icon: string;
  w: number;
  h: number;
  /** The island window takes keyboard focus while the panel is open. */
  kbd: boolean;
  component: LazyExoticComponent<ComponentType<PanelProps>> | ComponentType<PanelProps>;
}

export { panelOrder, type PanelId } from "./ids";

const built: PanelEntry[] = [
  {
    id: "search",
    label: "searchApps",
    icon: "search",
    w: 520,
    h: 380,
    kbd: true,
    component: lazy(() => import("./search/SearchPanel")),
  },
  { id: "music", label: "music", icon: "eighth-note", w: 540, h: 190, kbd: false, component: lazy(() => import("./music/MusicPanel")) },
  { id: "lyrics", label: "lyrics", icon: "eighth-note", w: 460, h: 380, kbd: false, component: lazy(() => import("./music/LyricsPanel")) },
  { id: "shelf", label: "shelf", icon: "hand", w: 470, h: 330, kbd: false, component: ShelfHost },
  {
    id: "notifications",
    label: "notifications",
    icon: "bell",
    w: 450,
    h: 400,
    kbd: false,
    component: lazy(() => import("./NotificationsPanel")),
  },
  { id: "storage", label: "storage", icon: "hard-drive", w: 440, h: 320, kbd: false, component: lazy(() => import("./status/StoragePanel")) },
  { id: "cloud", label: "cloud", icon: "cloud", w: 440, h: 300, kbd: false, component: lazy(() => import("./status/CloudPanel")) },
  { id: "system", label: "system", icon: "activity", w: 430, h: 270, kbd: false, component: lazy(() => import("./status/SystemPanel")) },
  {
    id: "settings",
    label: "settings",
    icon: "settings",
    w: 640,
    h: 520,
    kbd: true,
    component: lazy(() => import("./settings/SettingsPanel")),
  },
  {
    id: "monitors",
    label: "monitors",
    icon: "server",
    w: 490,
    h: 420,
    kbd: true,
    component: lazy(() => import("./MonitorsPanel")),
  },
  {
    id: "terminal",
    label: "terminal",
    icon: "square-terminal",
    w: 620,
    h: 420,
    kbd: true,
    component: lazy(() => import("./terminal/TerminalPanel")),
  },
  { id: "clock", label: "clock", icon: "clock-3", w: 450, h: 330, kbd: true, component: lazy(() => import("./clock/ClockPanel")) },
  { id: "calendar", label: "calendar", icon: "calendar-days", w: 480, h: 420, kbd: true, component: lazy(() => import("./calendar/CalendarPanel")) },
  { id: "weather", label: "weather", icon: "cloud-sun", w: 450, h: 290, kbd: true, component: lazy(() => import("./weather/WeatherPanel")) },
  { id: "tasks", label: "tasks", icon: "list-todo", w: 470, h: 420, kbd: true, component: lazy(() => import("./tasks/TasksPanel")) },
  {
    id: "transfer",
    label: "transfer",
    icon: "arrow-left-right",
    w: 540,
    h: 440,
    kbd: true,
    component: lazy(() => import("./TransferPanel")),
  },
  { id: "ai", label: "ai", icon: "bot", w: 580, h: 430, kbd: true, component: lazy(() => import("./chat/ChatPanel")) },
  {
    id: "translator",
    label: "translator",
    icon: "languages",
    w: 520,
    h: 380,
    kbd: true,
    component: lazy(() => import("./TranslatorPanel")),
  },
  {
    id: "compressor",
    label: "compressor",
    icon: "file-archive",
    w: 500,
    h: 430,
    kbd: true,
    component: lazy(() => import("./compressor/CompressorPanel")),
  },
  { id: "recorder", label: "recorder", icon: "video", w: 470, h: 400, kbd: true, component: lazy(() => import("./recorder/RecorderPanel")) },
  // status panels
  { id: "audio", label: "audio", icon: "volume-2", w: 430, h: 360, kbd: false, component: lazy(() => import("./status/AudioPanel")) },
  { id: "connections", label: "connections", icon: "wifi", w: 440, h: 270, kbd: false, component: lazy(() => import("./status/ConnectionsPanel")) },
  { id: "camera", label: "camera", icon: "camera", w: 430, h: 280, kbd: false, component: lazy(() => import("./status/PrivacyPanel")) },
  { id: "memory", label: "memory", icon: "brain-circuit", w: 640, h: 460, kbd: true, component: lazy(() => import("./MemoryPanel")) },
  { id: "plugins", label: "plugins", icon: "puzzle", w: 520, h: 420, kbd: true, component: lazy(() => import("./PluginsPanel")) },
  { id: "clipboard", label: "clipboard", icon: "clipboard-list", w: 470, h: 400, kbd: true, component: lazy(() => import("./clipboard/ClipboardPanel")) },
  { id: "downloads", label: "downloads", icon: "arrow-down-to-line", w: 480, h: 420, kbd: false, component: lazy(() => import("./downloads/DownloadsPanel")) },
];

const rank = (id: string) => (panelOrder as readonly string[]).indexOf(id);

export const panelTable: readonly PanelEntry[] = [...built].sort((a, b) => rank(a.id) - rank(b.id));

const byId = new Map<string, PanelEntry>(panelTable.map((p) => [p.id, p]));

export function panelById(id: string | null | undefined): PanelEntry | undefined {
  return id ? byId.get(id) : undefined;
}

/** A panel may ask to be drawn at another size; cleared whenever the open panel changes. */
export const panelSizeOverride = observable<{ w: number; h: number } | null>(
  null,
  (a, b) => a === b || (a !== null && b !== null && a.w === b.w && a.h === b.h),
);
