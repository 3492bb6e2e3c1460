// The avatar's idle life (blinks, small gestures, wandering eyes) and the
// pill avatar's sleep, as timers owned by the component that shows them. The
// timers only change what is drawn; the movement itself is CSS. None runs
// while the avatar cannot be seen (`shown` false).
import { useCallback, useEffect, useRef, useState } from "react";
import { observable, type Observable } from "../lib/observable";
import type { Gesture, Look } from "./geometry";

export type AnimationLevel = "full" | "reduced" | "off";

export const BLINK_MS = 95;
const DOUBLE_BLINK_GAP_MS = 150;
const DOUBLE_BLINK_CHANCE = 0.22;
const SLEEP_CHECK_MS = 30_000;

export interface IdleLifeInput {
  animation: AnimationLevel;
  /** The eyes are open shapes that can close (not arcs, crosses or asleep). */
  blinks: boolean;
  /** Gestures and drifting happen only while idle or listening. */
  calm: boolean;
  lively: boolean;
  /** The page is on screen; false stops every timer until it is again. */
  shown?: boolean;
}

export interface IdleLife {
  /** A blink: followed by the eyes themselves, so a blink renders nothing. */
  closed: Observable<boolean>;
  /** A gesture: followed by the parts it moves, so a gesture renders nothing. */
  gesture: Observable<Gesture | null>;
  /** The eyes' wander: followed by the eyes themselves, so a drift renders nothing. */
  drift: Observable<Look>;
}

export function pickGesture(r: number): Gesture {
  if (r < 0.22) return "glanceL";
  if (r < 0.44) return "glanceR";
  if (r < 0.54) return "glanceUp";
  if (r < 0.68) return "tilt";
  if (r < 0.8) return "hop";
  if (r < 0.9) return "squint";
  return "wiggle";
}

export function gestureHoldMs(gesture: Gesture, r: number): number {
  if (gesture === "hop") return 520;
  if (gesture === "wiggle") return 650;
  return 900 + r * 700;
}

const STILL: Look = { x: 0, y: 0 };

export function useIdleLife({ animation, blinks, calm, lively, shown = true }: IdleLifeInput): IdleLife {
  const lids = useRef<Observable<boolean> | null>(null);
  lids.current ??= observable(false);
  const setClosed = lids.current.set;
  const gesture = useRef<Observable<Gesture | null> | null>(null);
  gesture.current ??= observable<Gesture | null>(null);
  const setGesture = gesture.current.set;
  const drift = useRef<Observable<Look> | null>(null);
  drift.current ??= observable<Look>(STILL, (a, b) => a.x === b.x && a.y === b.y);
  const setDrift = drift.current.set;

  const blinking = shown && animation !== "off" && blinks;
  const gesturing = shown && animation === "full" && lively && calm;
  const drifting = shown && animation === "full" && calm;

  useEffect(() => {
    if (!blinking) {
      setClosed(false);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    const wait = () => {
      timer = setTimeout(() => blink(Math.random() < DOUBLE_BLINK_CHANCE), 1800 + Math.random() * 4200);
    };
    const blink = (again: boolean) => {
      setClosed(true);
      timer = setTimeout(() => {
        setClosed(false);
        if (again) timer = setTimeout(() => blink(false), DOUBLE_BLINK_GAP_MS);
        else wait();
      }, BLINK_MS);
    };
    wait();
    return () => {
      clearTimeout(timer);
      setClosed(false);
    };
  }, [blinking, setClosed]);

  useEffect(() => {
    if (!gesturing) {
      setGesture(null);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    const wait = () => {
      timer = setTimeout(
        () => {
          const g = pickGesture(Math.random());
          setGesture(g);
          timer = setTimeout(
            () => {
              setGesture(null);
              wait();
            },
            gestureHoldMs(g, Math.random()),
          );
        },
        3000 + Math.random() * 4000,
      );
    };
    wait();
    return () => {
      clearTimeout(timer);
      setGesture(null);
    };
  }, [gesturing, setGesture]);

  useEffect(() => {
    if (!drifting) {
      setDrift(STILL);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    const next = () => {
      timer = setTimeout(
        () => {
          setDrift({ x: (Math.random() * 2 - 1) * 0.18, y: (Math.random() * 2 - 1) * 0.12 });
          next();
        },
        650 + Math.random() * 1100,
      );
    };
    next();
    return () => {
      clearTimeout(timer);
      setDrift(STILL);
    };
  }, [drifting, setDrift]);

  return { closed: lids.current, gesture: gesture.current, drift: drift.current };
}

/**
 * Puts the avatar to sleep once `sleepAfterMin` minutes pass without a
 * cursor position (counted from when it appeared); `wake` stamps a position.
 * 0 or less keeps it awake.
 */
export function useAvatarSleep(sleepAfterMin: number, shown = true): { asleep: boolean; wake: () => void } {
  const last = useRef(Date.now());
  const [asleep, setAsleep] = useState(false);

  useEffect(() => {
    if (!(sleepAfterMin > 0)) {
      setAsleep(false);
      return;
    }
    if (!shown) return;
    const check = () => {
      if (Date.now() - last.current > sleepAfterMin * 60_000) setAsleep(true);
    };
    // Hidden for a while: the checks missed meanwhile happen on return.
    check();
    const id = setInterval(check, SLEEP_CHECK_MS);
    return () => clearInterval(id);
  }, [sleepAfterMin, shown]);

  const wake = useCallback(() => {
    last.current = Date.now();
    setAsleep(false);
  }, []);

  return { asleep, wake };
}
