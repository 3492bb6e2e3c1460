// Countdown timers: a form, quick chips and a card per timer.
import { useState } from "react";
import { useClockState } from "./useClockState";
import { Icon } from "../Icon";
import { formatElapsed, parseMinutes, remainingOf, timerStore } from "./timerStore";

const CHIPS = [1, 3, 5, 10, 15, 25, 30, 60];

export function TimerTab({ now }: { now: number }) {
  const { timers } = useClockState();
  const [minutes, setMinutes] = useState("5");
  const [label, setLabel] = useState("");

  return (
    <div className="clock-tab">
      <form
        className="clock-row"
        onSubmit={(e) => {
          e.preventDefault();
          const ms = parseMinutes(minutes);
          if (ms === null) return;
          timerStore.add(label.trim(), ms);
          setLabel("");
        }}
      >
        <input
          className="field clock-minutes"
          aria-label="Minutos"
          inputMode="decimal"
          value={minutes}
          onChange={(e) => setMinutes(e.currentTarget.value)}
        />
        <span className="small secondary">min</span>
        <input
          className="field clock-grow"
          placeholder="Etiqueta (opcional)"
          value={label}
          onChange={(e) => setLabel(e.currentTarget.value)}
        />
        <button type="submit" className="btn primary">
          Iniciar
        </button>
      </form>
      <div className="clock-chips">
        {CHIPS.map((m) => (
          <button key={m} type="button" className="chip" onClick={() => timerStore.add("", m * 60000)}>
            {m + " min"}
          </button>
        ))}
      </div>
      {timers.length === 0 ? <div className="empty-note">Sin temporizadores</div> : null}
      {timers.map((t) => {
        const left = remainingOf(t, now);
        const running = t.endsAt !== null;
        const finished = !running && t.remainingMs <= 0;
        const action = running ? "Pausar" : finished ? "Reiniciar" : "Reanudar";
        return (
          <div key={t.id} className="card clock-timer" data-timer={t.id}>
            <div className="clock-grow">
              <div className={"clock-left" + (left <= 0 ? " done" : "")}>{formatElapsed(left)}</div>
              <div className="small secondary">{(t.label || "Temporizador") + " · " + formatElapsed(t.totalMs)}</div>
            </div>
            <button
              type="button"
              className="icon-btn"
              title={action}
              aria-label={action}
              onClick={() => timerStore.toggle(t.id)}
            >
              <Icon name={running ? "pause" : finished ? "rotate-ccw" : "play"} size={16} />
            </button>
            <button
              type="button"
              className="icon-btn"
              title="Quitar"
              aria-label="Quitar"
              onClick={() => timerStore.remove(t.id)}
            >
              <Icon name="x" size={15} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
