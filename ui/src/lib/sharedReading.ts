// One reading of the core shared by every view that polls it, each at its own
// rhythm. The fastest poller asks the core at each of its ticks; a slower one
// takes that poller's latest answer instead of asking again, and a call still
// on its way is joined rather than repeated. So the core sees one call per
// tick of the fastest poller, and a figure measured "since the previous call"
// keeps that poller's whole period as its window.
import { useEffect } from "react";
import { useLatest } from "./useLatest";

export interface ReadingPoller<T> {
  /** The reading for this tick: the fastest poller's latest, or a fresh one. */
  read(): Promise<T>;
  /** Stops counting this poller; its rhythm no longer drives the calls. */
  leave(): void;
}

export interface SharedReading<T> {
  /** A poller that reads every `periodMs`. */
  join(periodMs: number): ReadingPoller<T>;
}

/**
 * How much later than its period the driving poller's answer may be and
 * still count as this tick's: timers fire late, and the call takes a while.
 */
const LATE_SHARE = 0.5;

export function sharedReading<T>(fetch: () => Promise<T>): SharedReading<T> {
  interface Member {
    period: number;
  }
  const members: Member[] = [];
  let pending: Promise<T> | null = null;
  let latest: { at: number; value: T } | null = null;

  // The first of the fastest pollers drives: it always asks.
  const driver = () => members.reduce((a, b) => (b.period < a.period ? b : a));

  const ask = () => {
    const call = fetch().then(
      (value) => {
        latest = { at: Date.now(), value };
        return value;
      },
      // A failed call leaves the last answer, and the next tick asks again.
    );
    pending = call;
    const done = () => {
      if (pending === call) pending = null;
    };
    call.then(done, done);
    return call;
  };

  const read = (member: Member): Promise<T> => {
    if (pending) return pending;
    const lead = driver();
    if (lead !== member && latest && Date.now() - latest.at < lead.period * (1 + LATE_SHARE))
      return Promise.resolve(latest.value);
    return ask();
  };

  return {
    join(periodMs) {
      const member: Member = { period: periodMs };
      members.push(member);
      return {
        read: () => (members.includes(member) ? read(member) : fetch()),
        leave() {
          const at = members.indexOf(member);
          if (at >= 0) members.splice(at, 1);
        },
      };
    },
  };
}

/** Reads at once and then every `periodMs` as one of the reading's pollers, until stopped. */
export function pollShared<T>(
  reading: SharedReading<T>,
  periodMs: number,
  tick: (next: Promise<T>) => void,
): () => void {
  const poller = reading.join(periodMs);
  const run = () => tick(poller.read());
  run();
  const id = setInterval(run, periodMs);
  return () => {
    clearInterval(id);
    poller.leave();
  };
}

/** pollShared for as long as the component is mounted; `tick` may change between renders. */
export function useSharedPoll<T>(reading: SharedReading<T>, periodMs: number, tick: (next: Promise<T>) => void): void {
  const latestTick = useLatest(tick);
  useEffect(() => pollShared(reading, periodMs, (next) => latestTick.current(next)), [reading, periodMs, latestTick]);
}
