// The downloads panel's texts, apart from the view.
export { stripPartial as shownName } from "../../island/activitySources";

/** How long ago a time was, as the row's small line says it. */
export function ageText(modified: number, now: number): string {
  const seconds = Math.max(0, (now - modified) / 1000);
  if (seconds < 60) return "ahora";
  if (seconds < 3600) return `hace ${Math.round(seconds / 60)} min`;
  if (seconds < 86_400) return `hace ${Math.round(seconds / 3600)} h`;
  return new Date(modified).toLocaleDateString("es-ES", { day: "numeric", month: "short" });
}

export const DRAG_THRESHOLD_PX = 5;
export const DEFAULT_MESSAGE =
  "Progreso de descargas del navegador: se muestra el tamaño descargado (el total no lo expone el navegador).";
