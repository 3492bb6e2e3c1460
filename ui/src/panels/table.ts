// The panels the island can show, in the order of the hover bar's extra grid:
// each panel's facts (panel.ts) with the component that draws it. The only
// place that names the panels' modules.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { panelCatalog, type PanelId, type PanelInfo, type PanelProps } from "./panel";
import { ShelfHost } from "./shelf/ShelfHost";

export { panelOrder, panelSizeOverride, type PanelId, type PanelProps } from "./panel";

export interface PanelEntry extends PanelInfo {
  component: LazyExoticComponent<ComponentType<PanelProps>> | ComponentType<PanelProps>;
}

const components: Record<PanelId, PanelEntry["component"]> = {
  search: lazy(() => import("./search/SearchPanel")),
  music: lazy(() => import("./music/MusicPanel")),
  lyrics: lazy(() => import("./music/LyricsPanel")),
  shelf: ShelfHost,
  notifications: lazy(() => import("./notifications/NotificationsPanel")),
  storage: lazy(() => import("./status/StoragePanel")),
  cloud: lazy(() => import("./status/CloudPanel")),
  system: lazy(() => import("./status/SystemPanel")),
  settings: lazy(() => import("./settings/SettingsPanel")),
  monitors: lazy(() => import("./monitors/MonitorsPanel")),
  terminal: lazy(() => import("./terminal/TerminalPanel")),
  clock: lazy(() => import("./clock/ClockPanel")),
  calendar: lazy(() => import("./calendar/CalendarPanel")),
  weather: lazy(() => import("./weather/WeatherPanel")),
  tasks: lazy(() => import("./tasks/TasksPanel")),
  transfer: lazy(() => import("./transfer/TransferPanel")),
  ai: lazy(() => import("./chat/ChatPanel")),
  translator: lazy(() => import("./translator/TranslatorPanel")),
  compressor: lazy(() => import("./compressor/CompressorPanel")),
  recorder: lazy(() => import("./recorder/RecorderPanel")),
  audio: lazy(() => import("./status/AudioPanel")),
  connections: lazy(() => import("./status/ConnectionsPanel")),
  camera: lazy(() => import("./status/PrivacyPanel")),
  memory: lazy(() => import("./memory/MemoryPanel")),
  plugins: lazy(() => import("./plugins/PluginsPanel")),
  clipboard: lazy(() => import("./clipboard/ClipboardPanel")),
  downloads: lazy(() => import("./downloads/DownloadsPanel")),
};

export const panelTable: readonly PanelEntry[] = panelCatalog.map((info) => ({
  ...info,
  component: components[info.id],
}));

const byId = new Map<string, PanelEntry>(panelTable.map((p) => [p.id, p]));

export function panelById(id: string | null | undefined): PanelEntry | undefined {
  return id ? byId.get(id) : undefined;
}
