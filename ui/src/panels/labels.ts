// Panel titles and the few shared texts that follow the language setting.
import { useCallback } from "react";
import { useSettings } from "../store";

export const labelsEs = {
  searchApps: "Buscar apps",
  shelf: "Bandeja",
  transfer: "Venno Transfer",
  downloads: "Descargas",
  cloud: "Nube",
  translator: "Traductor",
  compressor: "Compresor",
  terminal: "Terminal",
  recorder: "Grabadora",
  plugins: "Plugins",
  memory: "Memoria IA",
  music: "Música",
  clipboard: "Portapapeles",
  audio: "Audio",
  connections: "Conexiones",
  storage: "Almacenamiento",
  camera: "Cámara y micrófono",
  clock: "Reloj",
  calendar: "Calendario",
  weather: "Clima",
  tasks: "Tareas",
  ai: "Venno AI",
  monitors: "Servidores y webs",
  system: "Sistema",
  notifications: "Notificaciones",
  settings: "Ajustes",
  lyrics: "Letra",
  close: "Cerrar",
  search: "Buscar…",
  empty: "Nada por aquí",
  notAvailable: "No disponible",
  unknown: "Desconocido",
  online: "En línea",
  offline: "Caído",
  degraded: "Degradado",
  pending: "Pendiente",
  add: "Añadir",
  delete: "Eliminar",
  copy: "Copiar",
  copied: "Copiado",
  pin: "Fijar",
  unpin: "Quitar fijado",
  save: "Guardar",
  cancel: "Cancelar",
  nothingPlaying: "Venno Music no está reproduciendo",
  openVennoMusic: "Abrir Venno Music",
  noLyrics: "No hay letra disponible para esta canción",
  instrumental: "Canción instrumental",
};

export type LabelKey = keyof typeof labelsEs;

export const labelsEn: Partial<Record<LabelKey, string>> = {
  searchApps: "Search apps",
  shelf: "Shelf",
  transfer: "Venno Transfer",
  downloads: "Downloads",
  cloud: "Cloud",
  translator: "Translator",
  compressor: "Compressor",
  terminal: "Terminal",
  recorder: "Recorder",
  plugins: "Plugins",
  memory: "AI Memory",
  music: "Music",
  clipboard: "Clipboard",
  audio: "Audio",
  connections: "Connections",
  storage: "Storage",
  camera: "Camera & mic",
  clock: "Clock",
  calendar: "Calendar",
  weather: "Weather",
  tasks: "Tasks",
  ai: "Venno AI",
  monitors: "Servers & sites",
  system: "System",
  notifications: "Notifications",
  settings: "Settings",
  lyrics: "Lyrics",
  close: "Close",
  search: "Search…",
  empty: "Nothing here",
  notAvailable: "Not available",
  unknown: "Unknown",
  online: "Online",
  offline: "Down",
  degraded: "Degraded",
  pending: "Pending",
  add: "Add",
  delete: "Delete",
  copy: "Copy",
  copied: "Copied",
  pin: "Pin",
  unpin: "Unpin",
  save: "Save",
  cancel: "Cancel",
  nothingPlaying: "Venno Music is not playing",
  openVennoMusic: "Open Venno Music",
  noLyrics: "No lyrics available for this song",
  instrumental: "Instrumental track",
};

export function labelFor(language: string, key: LabelKey): string {
  if (language === "en") {
    const en = labelsEn[key];
    if (en !== undefined) return en;
  }
  return labelsEs[key];
}

export function useLabels(): (key: LabelKey) => string {
  const { settings } = useSettings();
  const language = settings.language;
  return useCallback((key: LabelKey) => labelFor(language, key), [language]);
}
