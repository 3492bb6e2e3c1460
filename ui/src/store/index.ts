// The settings document: its defaults, how a stored copy is read, and the
// provider that keeps it for the page.
export { defaultSettings, sizePresets, hoverIconChoices, aiProviders } from "./defaults";
export type { Settings, Position, Profile, AiProviderInfo, WebsiteMonitor, ServerMonitor } from "./defaults";
export { mergeSettings, migrateSettings, normalizeIntegers } from "./merge";
export { createSettingsStore, WRITE_DELAY_MS } from "./settingsStore";
export type { SettingsStore, SettingsSnapshot } from "./settingsStore";
export { SettingsProvider, useSettings } from "./SettingsProvider";
export type { SettingsApi } from "./SettingsProvider";
