import { useObservable } from "../../lib/observable";
import { timerStore, type ClockState } from "./timerStore";

/** The timers and stopwatch, read as an external store. */
export function useClockState(): ClockState {
  return useObservable(timerStore);
}
