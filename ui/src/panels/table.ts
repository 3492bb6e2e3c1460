// The panels the island can show, in the order of the hover bar's extra grid:
// each panel's facts (panel.ts) with the component that draws it. The only
// place that names the panels' modules.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { preloadAfterFirstFrame } from "../lib/firstFrame";
import { panelCatalog, type PanelId, type PanelInfo, type PanelProps } from "./panel";

export { panelOrder, panelSizeOverride, type PanelId, type PanelProps } from "./panel";

export interface PanelEntry extends PanelInfo {
  component: LazyExoticComponent<ComponentType<PanelProps>> | ComponentType<PanelProps>;
}

type PanelModule = { default: ComponentType<PanelProps> };

// Each panel is a chunk of its own, fetched once the island is on screen, so
// opening one does not wait for its code.
function panel(load: () => Promise<PanelModule>) {
  preloadAfterFirstFrame(load);
  return lazy(load);
}

const components: Record<PanelId, PanelEntry["component"]> = {
  search: panel(() => import("./search/SearchPanel")),
  music: panel(() => import("./music/MusicPanel")),
  lyrics: panel(() => import("./music/LyricsPanel")),
  shelf: panel(() => import("./shelf/ShelfHost").then((m) => ({ default: m.ShelfHost }))),
  notifications: panel(() => import("./notifications/NotificationsPanel")),
  storage: panel(() => import("./status/StoragePanel")),
  cloud: panel(() => import("./status/CloudPanel")),
  system: panel(() => import("./status/SystemPanel")),
  settings: panel(() => import("./settings/SettingsPanel")),
  monitors: panel(() => import("./monitors/MonitorsPanel")),
  terminal: panel(() => import("./terminal/TerminalPanel")),
  clock: panel(() => import("./clock/ClockPanel")),
  calendar: panel(() => import("./calendar/CalendarPanel")),
  weather: panel(() => import("./weather/WeatherPanel")),
  tasks: panel(() => import("./tasks/TasksPanel")),
  transfer: panel(() => import("./transfer/TransferPanel")),
  ai: panel(() => import("./chat/ChatPanel")),
  translator: panel(() => import("./translator/TranslatorPanel")),
  compressor: panel(() => import("./compressor/CompressorPanel")),
  recorder: panel(() => import("./recorder/RecorderPanel")),
  audio: panel(() => import("./status/AudioPanel")),
  connections: panel(() => import("./status/ConnectionsPanel")),
  camera: panel(() => import("./status/PrivacyPanel")),
  memory: panel(() => import("./memory/MemoryPanel")),
  plugins: panel(() => import("./plugins/PluginsPanel")),
  clipboard: panel(() => import("./clipboard/ClipboardPanel")),
  downloads: panel(() => import("./downloads/DownloadsPanel")),
};

export const panelTable: readonly PanelEntry[] = panelCatalog.map((info) => ({
  ...info,
  component: components[info.id],
}));

const byId = new Map<string, PanelEntry>(panelTable.map((p) => [p.id, p]));

export function panelById(id: string | null | undefined): PanelEntry | undefined {
  return id ? byId.get(id) : undefined;
}
