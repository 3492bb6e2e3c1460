// The avatar's one-off moves as keyframes of a transform: played as a Web
// Animation where the figure is large enough for smooth motion to show, or
// as a few timed steps where it is not (see glide.ts).
import type { Gesture } from "./geometry";
import type { Expression } from "./mood";

/** One pose of a transform: view-box units, scale factors, degrees. */
export interface Pose {
  x?: number;
  y?: number;
  sx?: number;
  sy?: number;
  rotate?: number;
}

export interface Move {
  /** Poses at evenly spaced times unless `offsets` says otherwise. */
  poses: Pose[];
  offsets?: number[];
  ms: number;
  easing?: string;
  /** Plays for as long as the expression lasts. */
  forever?: boolean;
  /** Stays at its last pose instead of returning to rest. */
  holds?: boolean;
}

const round = (v: number) => Math.round(v * 1000) / 1000;

/** A CSS transform; identity parts are left out, identity is "none". */
export function transformOf({ x = 0, y = 0, sx = 1, sy = 1, rotate = 0 }: Pose): string {
  const parts: string[] = [];
  if (x !== 0 || y !== 0) parts.push(`translate(${round(x)}px, ${round(y)}px)`);
  if (sx !== 1 || sy !== 1) parts.push(`scale(${round(sx)}, ${round(sy)})`);
  if (rotate !== 0) parts.push(`rotate(${round(rotate)}deg)`);
  return parts.length ? parts.join(" ") : "none";
}

const offsetsOf = (move: Move) => move.offsets ?? move.poses.map((_, i) => i / (move.poses.length - 1));

/** The pose at a fraction of the move, straight between its keyframes. */
export function poseAt(move: Move, fraction: number): Required<Pose> {
  const offsets = offsetsOf(move);
  const f = Math.max(0, Math.min(1, fraction));
  let i = 1;
  while (i < offsets.length - 1 && offsets[i] < f) i++;
  const span = offsets[i] - offsets[i - 1];
  const u = span > 0 ? (f - offsets[i - 1]) / span : 1;
  const a = full(move.poses[i - 1]);
  const b = full(move.poses[i]);
  const mix = (p: number, q: number) => p + (q - p) * u;
  return {
    x: mix(a.x, b.x),
    y: mix(a.y, b.y),
    sx: mix(a.sx, b.sx),
    sy: mix(a.sy, b.sy),
    rotate: mix(a.rotate, b.rotate),
  };
}

export function full({ x = 0, y = 0, sx = 1, sy = 1, rotate = 0 }: Pose): Required<Pose> {
  return { x, y, sx, sy, rotate };
}

/**
 * How far a pose change carries the figure's outline, in view-box units: a
 * turn about the feet moves the top of the head most, a scale the far edge.
 */
export function poseDistance(a: Pose, b: Pose): number {
  const p = full(a);
  const q = full(b);
  return Math.max(
    Math.abs(p.x - q.x),
    Math.abs(p.y - q.y),
    Math.abs(p.sx - q.sx) * 50,
    Math.abs(p.sy - q.sy) * 70,
    (Math.abs(p.rotate - q.rotate) * Math.PI * 70) / 180,
  );
}

/** Length of the whole path of a move, in view-box units. */
export function moveLength(move: Move): number {
  let total = 0;
  for (let i = 1; i < move.poses.length; i++) total += poseDistance(move.poses[i - 1], move.poses[i]);
  return total;
}

/** As Web Animations keyframes. */
export function keyframesOf(move: Move): Keyframe[] {
  const offsets = offsetsOf(move);
  return move.poses.map((p, i) => ({ transform: transformOf(p), offset: offsets[i] }));
}

/**
 * The body's move when the expression changes to this one; null means "back
 * to rest", which starts from wherever the body is.
 */
export function expressionMove(expression: Expression): Move | null {
  switch (expression) {
    case "happy":
      return {
        poses: [{}, { y: -7, sx: 0.95, sy: 1.08 }, { sx: 1.06, sy: 0.92 }, { y: -4, sx: 0.98, sy: 1.04 }, {}],
        ms: 750,
        easing: "ease-out",
      };
    case "error":
      return { poses: [{}, { x: -4 }, { x: 4 }, { x: -3 }, { x: 3 }, {}], ms: 500 };
    case "surprised":
      return { poses: [{}, { y: -5, sy: 1.08 }, {}], ms: 400 };
    case "sending":
      return { poses: [{}, { y: 2, sy: 0.86 }, { y: -6, sy: 1.1 }, {}], ms: 600 };
    case "receiving":
      return { poses: [{}, { y: -3 }, { y: -1.5 }], ms: 500, holds: true };
    case "talking":
      return { poses: [{}, { y: -1.6 }, {}], ms: 420, easing: "ease-in-out", forever: true };
    default:
      return null;
  }
}

export const REST_MS = 300;

/** The body's move for a gesture; glances, tilts and squints move the eyes and head instead. */
export function gestureMove(gesture: Gesture | null): Move | null {
  if (gesture === "hop") {
    // y 0, -5, 0 and vertical scale 1, 1.05, 0.97, 1 over the same half second.
    return {
      poses: [{}, { y: -10 / 3, sy: 1.05 }, { y: -5, sy: 1.01 }, { y: -10 / 3, sy: 0.97 }, {}],
      offsets: [0, 1 / 3, 0.5, 2 / 3, 1],
      ms: 500,
    };
  }
  if (gesture === "wiggle") return { poses: [{}, { rotate: -6 }, { rotate: 5 }, { rotate: -3 }, {}], ms: 600 };
  return null;
}

export const NOD: Move = { poses: [{}, { y: 2.5 }, { y: -0.5 }, {}], ms: 320 };

/** The joyful spin of a click: a rocking turn with a hop. */
export const SPIN: Move = {
  poses: [{}, { rotate: -7, y: -2.4 }, { rotate: 7, y: -4.8 }, { rotate: -5, y: -4.8 }, { rotate: 5, y: -2.4 }, {}],
  ms: 750,
};
