// Springs as CSS timing: a damped spring's path from 0 to 1, sampled once into
// a `linear()` easing and a duration, so the browser plays it as an ordinary
// transition (no script per frame) and it can run off the main thread.

export interface SpringTiming {
  /** Until the spring is within half a percent of its target and nearly still. */
  ms: number;
  /** `linear(...)` where the engine knows it, else an ease-out curve. */
  easing: string;
}

const STEP_S = 1 / 1000;
const LIMIT_S = 3;
const SAMPLES = 24;

/** Position of a spring released at 0 towards 1 (mass `m`), sampled every `dt` s until it rests. */
export function springPath(
  stiffness: number,
  damping: number,
  mass = 1,
): { seconds: number; at: (s: number) => number } {
  const xs: number[] = [];
  let x = 0;
  let v = 0;
  let t = 0;
  for (; t < LIMIT_S; t += STEP_S) {
    xs.push(x);
    // Semi-implicit Euler: steady for these stiffnesses at a 1-ms step.
    v += ((-stiffness * (x - 1) - damping * v) / mass) * STEP_S;
    x += v * STEP_S;
    if (Math.abs(x - 1) < 5e-3 && Math.abs(v) < 5e-2) break;
  }
  xs.push(1);
  const seconds = (xs.length - 1) * STEP_S;
  return {
    seconds,
    at: (s) => xs[Math.min(xs.length - 1, Math.max(0, Math.round(s / STEP_S)))],
  };
}

let linearKnown: boolean | undefined;
function linearSupported(): boolean {
  if (linearKnown === undefined) {
    linearKnown =
      typeof CSS !== "undefined" &&
      typeof CSS.supports === "function" &&
      CSS.supports("transition-timing-function", "linear(0, 0.5 50%, 1)");
  }
  return linearKnown;
}

const cache = new Map<string, SpringTiming>();

/** The spring as a duration and easing for a CSS transition or a Web Animation. */
export function springTiming(stiffness: number, damping: number, mass = 1): SpringTiming {
  const key = `${stiffness}/${damping}/${mass}`;
  const known = cache.get(key);
  if (known) return known;
  const path = springPath(stiffness, damping, mass);
  const points: string[] = [];
  for (let i = 0; i <= SAMPLES; i++) points.push(String(Math.round(path.at((path.seconds * i) / SAMPLES) * 1e4) / 1e4));
  const timing = {
    ms: Math.round(path.seconds * 1000),
    easing: linearSupported() ? `linear(${points.join(", ")})` : "cubic-bezier(0.2, 0.9, 0.3, 1.15)",
  };
  cache.set(key, timing);
  return timing;
}

/** A `transition` value playing `property` as the spring. */
export function springTransition(property: string, stiffness: number, damping: number, mass = 1): string {
  const { ms, easing } = springTiming(stiffness, damping, mass);
  return `${property} ${ms}ms ${easing}`;
}
