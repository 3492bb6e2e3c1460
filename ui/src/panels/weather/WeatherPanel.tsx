// The weather of the city the user typed: current conditions and a card per day.
import { useState } from "react";
import type { WeatherReport } from "../../ipc";
import { useSettings } from "../../store";
import { capitalise, formatClock } from "../format";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { useWeather } from "./useWeather";
import { formatTemp, wmo } from "./wmo";
import "./weather.css";

const shortWeekday = new Intl.DateTimeFormat("es-ES", { weekday: "short" });

/** "Hoy" for the first card, else the short weekday of the forecast's local date. */
export function dayName(date: string, index: number): string {
  if (index === 0) return "Hoy";
  const [y, m, d] = date.split("-").map(Number);
  if (!y || !m || !d) return date;
  return capitalise(shortWeekday.format(new Date(y, m - 1, d)).replace(".", ""));
}

const num = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

function CityForm({
  city,
  onSave,
  error,
  loading,
}: {
  city: string;
  onSave(city: string): void;
  error: string;
  loading: boolean;
}) {
  const [text, setText] = useState(city);
  return (
    <form
      className="weather-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSave(text.trim());
      }}
    >
      <div className="small secondary">Escribe tu ciudad (no se usa tu ubicación):</div>
      <div className="weather-form-row">
        <input
          className="field weather-city"
          autoFocus
          placeholder="p. ej. Madrid"
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <button type="submit" className="btn primary">
          Guardar
        </button>
      </div>
      {error ? <div className="small weather-error">{error}</div> : null}
      {loading ? <div className="small faint">Cargando…</div> : null}
    </form>
  );
}

function Report({ report, unit, onChangeCity }: { report: WeatherReport; unit: string; onChangeCity(): void }) {
  const c = report.current ?? {};
  const look = wmo(num(c.weather_code), num(c.is_day, 1) === 1);
  const daily = report.daily ?? {};
  const times = (daily.time ?? []) as string[];
  const at = (key: string, i: number) => num((daily[key] ?? [])[i]);
  return (
    <>
      <div className="weather-now">
        <Icon name={look.icon} size={48} color={look.color} />
        <div className="weather-temp">{formatTemp(num(c.temperature_2m), unit)}</div>
        <div className="weather-cond">
          <div>{look.text + " · sensación " + formatTemp(num(c.apparent_temperature), unit)}</div>
        </div>
        <div className="weather-side small secondary">
          <div className="weather-place">{report.place?.name ?? ""}</div>
          <div>
            <Icon name="droplets" size={12} /> {num(c.relative_humidity_2m)}% · {num(c.precipitation)} mm
          </div>
          <div>
            <Icon name="wind" size={12} /> {Math.round(num(c.wind_speed_10m))} km/h
          </div>
        </div>
      </div>
      <div className="weather-days">
        {times.map((date, i) => {
          const day = wmo(at("weather_code", i));
          return (
            <div key={date + i} className="card weather-day">
              <div className="small secondary">{dayName(date, i)}</div>
              <Icon name={day.icon} size={22} color={day.color} />
              <div className="small">
                <b>{formatTemp(at("temperature_2m_max", i), unit)}</b>{" "}
                <span className="faint">{formatTemp(at("temperature_2m_min", i), unit)}</span>
              </div>
              <div className="tiny secondary">{at("precipitation_probability_max", i)}%</div>
            </div>
          );
        })}
      </div>
      <div className="tiny faint weather-foot">
        {"Fuente: " + report.source + " · " + formatClock(report.fetchedAt) + " · "}
        <a
          href="#"
          className="weather-change"
          onClick={(e) => {
            e.preventDefault();
            onChangeCity();
          }}
        >
          cambiar ciudad
        </a>
      </div>
    </>
  );
}

export default function WeatherPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const { enabled, city, unit } = settings.weather;
  const weather = useWeather(enabled ? city : "", settings.language);
  const spinning = weather.loading && settings.animations.level !== "off";

  const save = (typed: string) => {
    // The same city again asks again (after a failure, say); a new one is asked by the change itself.
    if (typed === city) weather.reload();
    else patch("weather", { city: typed });
  };

  const actions =
    enabled && city ? (
      <button
        type="button"
        className={"icon-btn" + (spinning ? " weather-spin" : "")}
        title="Actualizar"
        aria-label="Actualizar"
        onClick={weather.reload}
      >
        <Icon name="refresh-cw" size={15} />
      </button>
    ) : null;

  let body;
  if (!enabled) body = <div className="empty-note">Módulo de clima desactivado en Ajustes.</div>;
  else if (!city || !weather.report)
    body = <CityForm key={city} city={city} onSave={save} error={weather.error} loading={weather.loading} />;
  else
    body = (
      <Report
        report={weather.report}
        unit={unit}
        onChangeCity={() => {
          weather.drop();
          patch("weather", { city: "" });
        }}
      />
    );

  return (
    <PanelFrame title={label("weather")} icon="cloud-sun" actions={actions} onClose={onClose}>
      {body}
    </PanelFrame>
  );
}
