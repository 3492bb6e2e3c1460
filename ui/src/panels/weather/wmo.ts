// Weather codes of the forecast service as the panel draws them, and the
// temperature in the user's unit.

export interface WmoLook {
  icon: string;
  text: string;
  color: string;
}

/** Looks for a code; night draws only the clear sky differently. */
export function wmo(code: number, isDay = true): WmoLook {
  if (code === 0) return { icon: isDay ? "sun" : "moon", text: "Despejado", color: "#ffd166" };
  if (code <= 2) return { icon: "cloud-sun", text: "Poco nuboso", color: "#ffd8a8" };
  if (code === 3) return { icon: "cloud", text: "Nublado", color: "#c7ccd6" };
  if (code <= 48) return { icon: "cloud-fog", text: "Niebla", color: "#b8c0cc" };
  if (code <= 57) return { icon: "cloud-drizzle", text: "Llovizna", color: "#8ec5ff" };
  if (code <= 67 || (code >= 80 && code <= 82)) return { icon: "cloud-rain", text: "Lluvia", color: "#6fb3ff" };
  if (code <= 77 || code === 85 || code === 86) return { icon: "cloud-snow", text: "Nieve", color: "#e6f4ff" };
  return { icon: "cloud-lightning", text: "Tormenta", color: "#b49bff" };
}

/** A temperature given in °C, written in the chosen unit ("f" or anything else for °C). */
export function formatTemp(celsius: number, unit: string): string {
  const value = unit === "f" ? (celsius * 9) / 5 + 32 : celsius;
  return `${Math.round(value)}°`;
}
