// The local time, the world zones and the 24-hour switch.
import { useState } from "react";
import { useSettings } from "../../store";
import { Toggle } from "../controls";
import { Icon } from "../Icon";
import { localTime, longDate, timeIn, zoneName, zoneSuggestions } from "./zones";

export function ClockTab({ now }: { now: number }) {
  const { settings, patch, update } = useSettings();
  const h24 = settings.idle.clock24h;
  const zones = settings.clock.timezones;
  const [text, setText] = useState("");

  const setZones = (timezones: string[]) => patch("clock", { timezones });

  return (
    <div className="clock-tab">
      <div className="clock-big">{localTime(now, h24)}</div>
      <div className="small secondary clock-date">{longDate(now)}</div>
      {zones.map((zone, i) => {
        const time = timeIn(zone, now, h24);
        return (
          <div key={zone + i} className="list-row clock-zone">
            <span className="clock-zone-name">{zoneName(zone)}</span>
            <span className={time === null ? "small clock-bad" : "clock-zone-time"}>{time ?? "zona no válida"}</span>
            <button
              type="button"
              className="icon-btn"
              title="Quitar"
              aria-label={"Quitar " + zone}
              onClick={() => setZones(zones.filter((_, j) => j !== i))}
            >
              <Icon name="x" size={14} />
            </button>
          </div>
        );
      })}
      <form
        className="clock-row"
        onSubmit={(e) => {
          e.preventDefault();
          const zone = text.trim();
          if (!zone) return;
          setZones([...zones, zone]);
          setText("");
        }}
      >
        <input
          className="field clock-grow"
          list="clock-zone-list"
          placeholder="Zona horaria (p. ej. America/New_York)"
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <datalist id="clock-zone-list">
          {zoneSuggestions.map((z) => (
            <option key={z} value={z} />
          ))}
        </datalist>
        <button type="submit" className="icon-btn" title="Añadir" aria-label="Añadir zona">
          <Icon name="plus" size={15} />
        </button>
      </form>
      <div className="clock-row clock-between">
        <span className="small">Formato 24 h</span>
        <Toggle
          on={h24}
          label="Formato 24 h"
          onChange={(on) => update((s) => ({ ...s, idle: { ...s.idle, clock24h: on } }))}
        />
      </div>
    </div>
  );
}
