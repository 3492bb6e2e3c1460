// One reading of the core polled for every view that shows it, each at its own
// rhythm. The views' ticks share one timer, the fastest view's: each other
// view ticks on the one of its ticks nearest its own, in the same wakeup, and
// takes the same answer of one call. So the core sees one call per tick of
// the fastest view, a figure measured "since the previous call" keeps that
// view's whole period as its window, and a slower view's own calls (the
// system panel's process figures) go out in the same wakeup as the faster
// one's instead of in one of their own.
import { useEffect } from "react";
import { useLatest } from "./useLatest";

export interface SharedPoll<T> {
  /**
   * Calls `tick` at once and then every `periodMs` with that tick's reading,
   * until the answer is called.
   */
  every(periodMs: number, tick: (reading: Promise<T>) => void): () => void;
}

interface Member<T> {
  period: number;
  next: number;
  tick: (reading: Promise<T>) => void;
}

export function sharedPoll<T>(fetch: () => Promise<T>): SharedPoll<T> {
  const members = new Set<Member<T>>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pending: Promise<T> | null = null;
  let latest: { at: number; value: T } | null = null;

  // The first of the fastest views drives: the timer follows its ticks alone.
  const driver = () => {
    let lead: Member<T> | undefined;
    for (const m of members) if (!lead || m.period < lead.period) lead = m;
    return lead;
  };

  // A call on its way is joined rather than repeated.
  const reading = () => {
    if (pending) return pending;
    const call = fetch().then((value) => {
      latest = { at: Date.now(), value };
      return value;
    });
    pending = call;
    // A failed call leaves the last answer; the next tick asks again.
    const done = () => {
      if (pending === call) pending = null;
    };
    call.then(done, done);
    return call;
  };

  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const lead = driver();
    if (lead) timer = setTimeout(fire, Math.max(0, lead.next - Date.now()));
  };

  function fire() {
    timer = null;
    const lead = driver()!;
    const now = Date.now();
    // Another view ticks on the driver's tick nearest its own: at most half
    // the driver's period early or late, on its own period all the same.
    const due = [...members].filter((m) => m === lead || m.next <= now + lead.period / 2);
    const answer = reading();
    for (const m of due) {
      m.next += m.period;
      // A page whose timers were held back starts its rhythm again from now.
      if (m.next <= now) m.next = now + m.period;
    }
    schedule();
    for (const m of due) m.tick(answer);
  }

  return {
    every(periodMs, tick) {
      const now = Date.now();
      // The running rhythm's latest answer is this tick's too.
      const lead = driver();
      const fresh = lead !== undefined && latest !== null && now - latest.at < lead.period;
      const member: Member<T> = { period: periodMs, next: now + periodMs, tick };
      members.add(member);
      schedule();
      tick(fresh && !pending ? Promise.resolve(latest!.value) : reading());
      return () => {
        if (members.delete(member)) schedule();
      };
    },
  };
}

/** poll.every for as long as the component is mounted; `tick` may change between renders. */
export function useSharedPoll<T>(poll: SharedPoll<T>, periodMs: number, tick: (reading: Promise<T>) => void): void {
  const latestTick = useLatest(tick);
  useEffect(() => poll.every(periodMs, (reading) => latestTick.current(reading)), [poll, periodMs, latestTick]);
}
