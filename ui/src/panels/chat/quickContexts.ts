// The three quick actions: locally read context put before the question.
import type { ClipItem, DriveInfo, SystemStats, WeatherReport } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { statusApi } from "../../ipc/status";
import { weatherApi } from "../../ipc/weather";
import { formatBytes } from "../format";
import { newestText } from "../translator/translator";

export type QuickAction = "pc" | "weather" | "clip";

export const CLIP_CONTEXT_MAX = 8000;

/** What the thread shows for a quick action sent without text. */
export const quickShownText: Record<QuickAction, string> = {
  pc: "Estado del PC",
  weather: "¿Qué tiempo hace?",
  clip: "Resume mi portapapeles",
};

/** The question sent after the context when the composer was empty. */
export const quickQuestion: Record<QuickAction, string> = {
  pc: "¿Cómo está mi PC?",
  weather: "¿Qué tiempo hace?",
  clip: "Resume este texto.",
};

export const NO_CITY = "Configura una ciudad en el módulo de clima.";
export const NO_CLIP_TEXT = "No hay texto en el historial del portapapeles.";

export function pcContext(stats: SystemStats, drives: DriveInfo[]): string {
  const cpu = stats.cpu === null ? "?" : String(Math.round(stats.cpu));
  const battery = stats.batteryPercent === null ? "sin batería" : String(stats.batteryPercent);
  const disks = drives.map((d) => `${d.letter} ${formatBytes(d.free)} libres de ${formatBytes(d.total)}`).join("; ");
  return (
    `Datos de mi PC (leídos localmente): CPU ${cpu}%, RAM ${formatBytes(stats.memUsed)} de ` +
    `${formatBytes(stats.memTotal)}, batería ${battery}. Discos: ${disks}.`
  );
}

export function weatherContext(w: WeatherReport): string {
  const c = w.current;
  const maxima = (w.daily.temperature_2m_max ?? []).join(", ");
  return (
    `Clima actual en ${w.place.name} (Open-Meteo): ${c.temperature_2m} °C, sensación ${c.apparent_temperature} °C, ` +
    `humedad ${c.relative_humidity_2m}%, viento ${c.wind_speed_10m} km/h, código WMO ${c.weather_code}. ` +
    `Máximas próximos días: ${maxima}.`
  );
}

/** The newest item of the history that is not a picture, as context; throws when there is none. */
export function clipContext(items: ClipItem[]): string {
  const text = newestText(items);
  if (text === null) throw NO_CLIP_TEXT;
  return `Texto de mi portapapeles:\n"""\n${text.slice(0, CLIP_CONTEXT_MAX)}\n"""`;
}

/** Reads the context of a quick action; rejects with the text to show. */
export async function quickContext(action: QuickAction, city: string): Promise<string> {
  switch (action) {
    case "pc": {
      const [stats, drives] = await Promise.all([statusApi.systemStats(), statusApi.drives()]);
      return pcContext(stats, drives);
    }
    case "weather": {
      if (!city.trim()) throw NO_CITY;
      return weatherContext(await weatherApi.get(city, "es"));
    }
    case "clip":
      return clipContext(await clipboardApi.list(""));
  }
}
