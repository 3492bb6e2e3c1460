// The stopwatch with its laps, newest first.
import { Icon } from "../Icon";
import { elapsedOf, formatElapsed, timerStore } from "./timerStore";
import { useClockState } from "./useClockState";

export function StopwatchTab({ now }: { now: number }) {
  const state = useClockState();
  const running = state.swStart !== null;
  return (
    <div className="clock-tab">
      <div className="clock-watch">{formatElapsed(elapsedOf(state, now), true)}</div>
      <div className="clock-row clock-center">
        <button type="button" className="btn primary" onClick={() => timerStore.swToggle()}>
          {running ? "Pausar" : "Iniciar"}
        </button>
        <button type="button" className="btn" disabled={!running} onClick={() => timerStore.lap()}>
          <Icon name="flag" size={13} /> Vuelta
        </button>
        <button type="button" className="btn" onClick={() => timerStore.reset()}>
          Reiniciar
        </button>
      </div>
      {state.laps.map((ms, i) => (
        <div key={state.laps.length - i} className="list-row clock-lap">
          <span className="small secondary clock-grow">{"Vuelta " + (state.laps.length - i)}</span>
          <span className="clock-lap-time">{formatElapsed(ms, true)}</span>
        </div>
      ))}
    </div>
  );
}
