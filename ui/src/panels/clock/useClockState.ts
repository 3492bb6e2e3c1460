import { useSyncExternalStore } from "react";
import { timerStore, type ClockState } from "./timerStore";

/** The timers and stopwatch, read as an external store. */
export function useClockState(): ClockState {
  return useSyncExternalStore(timerStore.subscribe, timerStore.get, timerStore.get);
}
