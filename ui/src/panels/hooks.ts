// Small hooks for panels: intervals, the current time, core events.
import { useEffect, useRef, useState } from "react";
import { listenEvent } from "../ipc";

export function useInterval(fn: () => void, ms: number | null, immediate = true): void {
  const latest = useRef(fn);
  latest.current = fn;
  useEffect(() => {
    if (ms === null) return;
    if (immediate) latest.current();
    const t = setInterval(() => latest.current(), ms);
    return () => clearInterval(t);
  }, [ms, immediate]);
}

export function useNow(ms = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useInterval(() => setNow(Date.now()), ms, false);
  return now;
}

export function useEvent<T = unknown>(event: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => listenEvent<T>(event, (p) => latest.current(p)), [event]);
}
