// Countdown timers and the stopwatch. Module-level state: it outlives the
// panel and ends with the page. A one-second ticker runs only while a timer
// or the stopwatch runs, and ends the timers whose time is up.
import { activityQueue } from "../../island/activities";
import { notify } from "../../island/notifications";
import { randomId } from "../../lib/randomId";
import { listeners } from "../../lib/observable";

export interface Timer {
  id: string;
  label: string;
  totalMs: number;
  /** Unix ms while running, else null. */
  endsAt: number | null;
  remainingMs: number;
}

export interface ClockState {
  timers: Timer[];
  /** Unix ms while the stopwatch runs, else null. */
  swStart: number | null;
  swAccum: number;
  /** Elapsed ms at each lap, newest first. */
  laps: number[];
}

export const MAX_LAPS = 20;
const TICK_MS = 1000;

export interface TimerStore {
  get(): ClockState;
  subscribe(listener: () => void): () => void;
  add(label: string, ms: number): void;
  toggle(id: string): void;
  remove(id: string): void;
  swToggle(): void;
  lap(): void;
  reset(): void;
}

export const remainingOf = (t: Timer, now: number): number =>
  t.endsAt !== null ? Math.max(0, t.endsAt - now) : t.remainingMs;

export const elapsedOf = (s: ClockState, now: number): number => s.swAccum + (s.swStart !== null ? now - s.swStart : 0);

/** Minutes as typed (decimal comma allowed) → ms; null when nothing should start. */
export function parseMinutes(text: string): number | null {
  const t = text.trim().replace(",", ".");
  if (!t) return null;
  const minutes = Number(t);
  if (!Number.isFinite(minutes) || minutes <= 0) return null;
  const ms = Math.round(minutes * 60000);
  return ms > 0 ? ms : null;
}

export function createTimerStore(onFinish: (t: Timer) => void, now: () => number = Date.now): TimerStore {
  let state: ClockState = { timers: [], swStart: null, swAccum: 0, laps: [] };
  const changes = listeners();
  let ticker: ReturnType<typeof setInterval> | null = null;

  const running = () => state.swStart !== null || state.timers.some((t) => t.endsAt !== null);

  const tick = () => {
    const at = now();
    const ended: Timer[] = [];
    const timers = state.timers.map((t) => {
      if (t.endsAt === null || t.endsAt > at) return t;
      const done = { ...t, endsAt: null, remainingMs: 0 };
      ended.push(done);
      return done;
    });
    if (ended.length > 0) set({ ...state, timers });
    for (const t of ended) onFinish(t);
  };

  const syncTicker = () => {
    if (running() && ticker === null) ticker = setInterval(tick, TICK_MS);
    else if (!running() && ticker !== null) {
      clearInterval(ticker);
      ticker = null;
    }
  };

  function set(next: ClockState) {
    state = next;
    syncTicker();
    changes.emit();
  }

  const mapTimer = (id: string, fn: (t: Timer) => Timer) =>
    set({ ...state, timers: state.timers.map((t) => (t.id === id ? fn(t) : t)) });

  return {
    get: () => state,
    subscribe: changes.subscribe,
    add(label, ms) {
      const at = now();
      set({
        ...state,
        timers: [...state.timers, { id: randomId(), label, totalMs: ms, endsAt: at + ms, remainingMs: ms }],
      });
    },
    toggle(id) {
      const at = now();
      mapTimer(id, (t) => {
        if (t.endsAt !== null) return { ...t, endsAt: null, remainingMs: Math.max(0, t.endsAt - at) };
        if (t.remainingMs > 0) return { ...t, endsAt: at + t.remainingMs };
        return { ...t, remainingMs: t.totalMs, endsAt: at + t.totalMs };
      });
    },
    remove(id) {
      set({ ...state, timers: state.timers.filter((t) => t.id !== id) });
    },
    swToggle() {
      const at = now();
      if (state.swStart !== null) set({ ...state, swStart: null, swAccum: state.swAccum + (at - state.swStart) });
      else set({ ...state, swStart: at });
    },
    lap() {
      if (state.swStart === null) return;
      set({ ...state, laps: [elapsedOf(state, now()), ...state.laps].slice(0, MAX_LAPS) });
    },
    reset() {
      set({ ...state, swStart: null, swAccum: 0, laps: [] });
    },
  };
}

/** A timer that ended: the pill and the notification history hear of it once. */
export function announceTimer(t: Timer): void {
  const title = t.label || "Temporizador";
  activityQueue.push({
    id: "timer:" + t.id,
    kind: "timer",
    priority: 90,
    ttl: 8000,
    data: { title, body: "ha terminado" },
  });
  notify({ app: "Reloj", title, body: "El temporizador ha terminado", priority: 2 });
}

/** The page's timers and stopwatch. */
export const timerStore = createTimerStore(announceTimer);

/** h:mm:ss (hours only when there are any), with ",cc" hundredths when asked. */
export function formatElapsed(ms: number, hundredths = false): string {
  const total = Math.max(0, Math.floor(ms));
  const h = Math.floor(total / 3_600_000);
  const m = Math.floor(total / 60_000) % 60;
  const s = Math.floor(total / 1000) % 60;
  const c = Math.floor(total / 10) % 100;
  const two = (n: number) => String(n).padStart(2, "0");
  let out = h > 0 ? `${h}:${two(m)}` : String(m);
  out += `:${two(s)}`;
  if (hundredths) out += `,${two(c)}`;
  return out;
}
