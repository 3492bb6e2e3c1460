// Every panel id the program knows, in display order (the hover bar's extra
// grid and search list panels in this order).
export const panelOrder = [
  "search",
  "music",
  "lyrics",
  "shelf",
  "transfer",
  "downloads",
  "clipboard",
  "audio",
  "connections",
  "storage",
  "cloud",
  "camera",
  "clock",
  "calendar",
  "weather",
  "tasks",
  "ai",
  "translator",
  "compressor",
  "terminal",
  "recorder",
  "monitors",
  "system",
  "notifications",
  "memory",
  "plugins",
  "settings",
] as const;

export type PanelId = (typeof panelOrder)[number];
