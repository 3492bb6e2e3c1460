// The avatar's one-off moves as Web Animations keyframes: played by the
// browser from start to end, with no script per frame.
import type { Gesture } from "./geometry";
import type { Expression } from "./mood";

export interface Move {
  keyframes: Keyframe[];
  options: KeyframeAnimationOptions;
}

/** A CSS transform; identity parts are left out, identity is "none". */
export function transformOf({ x = 0, y = 0, sx = 1, sy = 1, rotate = 0 }: {
  x?: number;
  y?: number;
  sx?: number;
  sy?: number;
  rotate?: number;
}): string {
  const parts: string[] = [];
  if (x !== 0 || y !== 0) parts.push(`translate(${round(x)}px, ${round(y)}px)`);
  if (sx !== 1 || sy !== 1) parts.push(`scale(${round(sx)}, ${round(sy)})`);
  if (rotate !== 0) parts.push(`rotate(${round(rotate)}deg)`);
  return parts.length ? parts.join(" ") : "none";
}

const round = (v: number) => Math.round(v * 1000) / 1000;

type Frame = Parameters<typeof transformOf>[0];
const frames = (list: Frame[]): Keyframe[] => list.map((f) => ({ transform: transformOf(f) }));

/**
 * The body's move when the expression changes to this one; null means "back
 * to rest", which starts from wherever the body is.
 */
export function expressionMove(expression: Expression): Move | null {
  switch (expression) {
    case "happy":
      return {
        keyframes: frames([
          {},
          { y: -7, sx: 0.95, sy: 1.08 },
          { sx: 1.06, sy: 0.92 },
          { y: -4, sx: 0.98, sy: 1.04 },
          {},
        ]),
        options: { duration: 750, easing: "ease-out" },
      };
    case "error":
      return { keyframes: frames([{}, { x: -4 }, { x: 4 }, { x: -3 }, { x: 3 }, {}]), options: { duration: 500 } };
    case "surprised":
      return { keyframes: frames([{}, { y: -5, sy: 1.08 }, {}]), options: { duration: 400 } };
    case "sending":
      return {
        keyframes: [
          { transform: transformOf({}), offset: 0 },
          { transform: transformOf({ y: 2, sy: 0.86 }), offset: 1 / 3 },
          { transform: transformOf({ y: -6, sy: 1.1 }), offset: 2 / 3 },
          { transform: transformOf({}), offset: 1 },
        ],
        options: { duration: 600 },
      };
    case "receiving":
      return { keyframes: frames([{}, { y: -3 }, { y: -1.5 }]), options: { duration: 500, fill: "forwards" } };
    case "talking":
      return {
        keyframes: frames([{}, { y: -1.6 }, {}]),
        options: { duration: 420, iterations: Infinity, easing: "ease-in-out" },
      };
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
      keyframes: [
        { transform: transformOf({}), offset: 0 },
        { transform: transformOf({ y: -10 / 3, sy: 1.05 }), offset: 1 / 3 },
        { transform: transformOf({ y: -5, sy: 1.01 }), offset: 0.5 },
        { transform: transformOf({ y: -10 / 3, sy: 0.97 }), offset: 2 / 3 },
        { transform: transformOf({}), offset: 1 },
      ],
      options: { duration: 500 },
    };
  }
  if (gesture === "wiggle") {
    return {
      keyframes: frames([{}, { rotate: -6 }, { rotate: 5 }, { rotate: -3 }, {}]),
      options: { duration: 600 },
    };
  }
  return null;
}

export const NOD: Move = { keyframes: frames([{}, { y: 2.5 }, { y: -0.5 }, {}]), options: { duration: 320 } };

/** The joyful spin of a click: a rocking turn with a hop. */
export const SPIN: Move = {
  keyframes: frames([
    {},
    { rotate: -7, y: -2.4 },
    { rotate: 7, y: -4.8 },
    { rotate: -5, y: -4.8 },
    { rotate: 5, y: -2.4 },
    {},
  ]),
  options: { duration: 750 },
};

/** Plays a move on an element; nothing where the engine has no Web Animations. */
export function play(el: Element | null, move: Move): Animation | null {
  if (!el || typeof (el as Element & { animate?: unknown }).animate !== "function") return null;
  return el.animate(move.keyframes, move.options);
}
