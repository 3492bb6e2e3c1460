// How the avatar's parts get from one pose to the next. Every frame the
// engine draws costs a repaint and a composite of the window: on a machine
// without a GPU several milliseconds over the processes, so a figure that
// moves every second must draw few frames. The pill's figure is 26 px, where
// a drift moves an eye by a third of a pixel and a glance by under two. So a
// move gets one frame per step of about three pixels, at the times its spring
// would reach them, none at all for a change the screen can hardly show, and
// only moves long enough to need more become a smooth transition (or Web
// Animation) the engine plays itself. Each writes the element's style
// directly: no render, no script per frame.
import {
  full,
  keyframesOf,
  moveLength,
  poseAt,
  poseDistance,
  REST_MS,
  transformOf,
  type Move,
  type Pose,
} from "./moves";
import { springPath, springTransition } from "./spring";

/** On-screen pixels one step of a stepped movement covers. */
export const PX_PER_STEP = 3;
/** A change the screen can hardly show is not drawn; the next one starts from what is. */
export const MIN_PX = 0.35;
/** From this many steps on, motion is smooth: the engine plays it, every frame. */
export const SMOOTH_FROM = 4;

export type Spring = readonly [stiffness: number, damping: number, mass?: number];

type Styled = Element & ElementCSSInlineStyle;

export function stepsFor(px: number): number {
  return Math.max(1, Math.round(px / PX_PER_STEP));
}

const timesCache = new Map<string, number[]>();

/** When a spring released towards its target first covers each further nth of its way; the first at once. */
export function stepTimes(spring: Spring, n: number): number[] {
  const key = `${spring.join("/")}:${n}`;
  const known = timesCache.get(key);
  if (known) return known;
  const path = springPath(spring[0], spring[1], spring[2] ?? 1);
  const times = [0];
  let s = 0;
  for (let i = 1; i < n; i++) {
    while (s < path.seconds && path.at(s) < i / n) s += 0.001;
    times.push(Math.round(s * 1000));
  }
  timesCache.set(key, times);
  return times;
}

function mix(a: Required<Pose>, b: Required<Pose>, u: number): Required<Pose> {
  const m = (p: number, q: number) => p + (q - p) * u;
  return { x: m(a.x, b.x), y: m(a.y, b.y), sx: m(a.sx, b.sx), sy: m(a.sy, b.sy), rotate: m(a.rotate, b.rotate) };
}

function write(el: Styled, pose: Required<Pose>) {
  const t = transformOf(pose);
  el.style.transform = t === "none" ? "" : t;
}

export interface GlideOptions {
  spring: Spring;
  /** Screen pixels per view-box unit of this part's movement. */
  px: number;
  animated: boolean;
}

/** A part that follows its target pose like a spring. */
export class Glide {
  private written: Required<Pose> | null = null;
  private timers: ReturnType<typeof setTimeout>[] = [];

  to(el: Styled | null, target: Pose, { spring, px, animated }: GlideOptions) {
    this.stop();
    const goal = full(target);
    const from = this.written ?? goal;
    if (!el) return;
    const distance = poseDistance(from, goal) * px;
    if (animated && this.written && distance < MIN_PX) return;
    const n = animated ? stepsFor(distance) : 1;
    if (n >= SMOOTH_FROM) {
      el.style.transition = springTransition("transform", spring[0], spring[1], spring[2]);
      this.written = goal;
      write(el, goal);
      return;
    }
    el.style.transition = "";
    stepTimes(spring, n).forEach((ms, i) => {
      const pose = mix(from, goal, (i + 1) / n);
      const step = () => {
        this.written = pose;
        write(el, pose);
      };
      if (ms === 0) step();
      else this.timers.push(setTimeout(step, ms));
    });
  }

  stop() {
    for (const t of this.timers) clearTimeout(t);
    this.timers = [];
  }
}

/** A part that plays one-off moves and returns to rest. */
export class Player {
  private animation: Animation | null = null;
  private timers: ReturnType<typeof setTimeout>[] = [];
  private written: Required<Pose> = full({});

  play(el: Styled | null, move: Move, px: number) {
    this.stop();
    if (!el) return;
    // At least two poses, so that a there-and-back move shows its far end.
    const n = Math.max(2, Math.min(stepsFor(moveLength(move) * px), Math.ceil(move.ms / 16)));
    const animate = (el as Partial<Pick<Element, "animate">>).animate;
    if ((n >= SMOOTH_FROM || move.forever) && typeof animate === "function") {
      write(el, full({}));
      this.written = full({});
      this.animation = el.animate(keyframesOf(move), {
        duration: move.ms,
        easing: move.easing ?? "linear",
        iterations: move.forever ? Infinity : 1,
        fill: move.holds ? "forwards" : "none",
      });
      return;
    }
    if (move.forever) return;
    for (let i = 1; i <= n; i++) {
      const pose = poseAt(move, i / n);
      this.timers.push(
        setTimeout(
          () => {
            this.written = pose;
            write(el, pose);
          },
          (move.ms * i) / n,
        ),
      );
    }
  }

  /** Back to rest from wherever the last move left the part. */
  rest(el: Styled | null, px: number) {
    if (!el) return;
    const from = this.written;
    if (this.animation) {
      const now = getComputedStyle(el).transform;
      this.stop();
      if (now && now !== "none") {
        this.animation = el.animate?.([{ transform: now }, { transform: "none" }], { duration: REST_MS }) ?? null;
      }
      return;
    }
    this.stop();
    if (poseDistance(from, {}) === 0) return;
    this.play(el, { poses: [from, {}], ms: REST_MS }, px);
  }

  /** Ends any move at once, leaving the part at its final pose (or at rest). */
  finish(el: Styled | null, move: Move | null) {
    this.stop();
    if (!el) return;
    this.written = move?.holds ? full(move.poses[move.poses.length - 1]) : full({});
    write(el, this.written);
  }

  pause(paused: boolean) {
    if (paused) this.animation?.pause();
    else this.animation?.play();
  }

  stop() {
    for (const t of this.timers) clearTimeout(t);
    this.timers = [];
    this.animation?.cancel();
    this.animation = null;
  }
}
