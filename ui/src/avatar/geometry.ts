// Where the avatar looks and how its eyes are drawn for an expression.
import type { Expression } from "./mood";
import type { EyeShape } from "./styles";

export interface Look {
  x: number;
  y: number;
}

export type Gesture = "glanceL" | "glanceR" | "glanceUp" | "tilt" | "hop" | "squint" | "wiggle";

export const clamp1 = (v: number) => Math.max(-1, Math.min(1, v));

const GLANCES: Partial<Record<Gesture, Look>> = {
  glanceL: { x: -0.9, y: 0.1 },
  glanceR: { x: 0.9, y: 0.1 },
  glanceUp: { x: 0.3, y: -0.9 },
};

/** The direction the eyes point: the expression's own, else a glance, else the given look. */
export function gazeOf(expression: Expression, gesture: Gesture | null, look: Look): Look {
  if (expression === "thinking") return { x: 0.6, y: -0.8 };
  if (expression === "sleep") return { x: 0, y: 0.2 };
  if (expression === "sending") return { x: 0.4, y: 0.6 };
  return (gesture && GLANCES[gesture]) || look;
}

/** Eye offset in view-box units. */
export function eyeOffset(gaze: Look, drift: Look): Look {
  return { x: clamp1(gaze.x + drift.x) * 7, y: clamp1(gaze.y + drift.y) * 5 };
}

export type EyeForm =
  { kind: "arcUp" } | { kind: "arcDown" } | { kind: "cross" } | { kind: "open"; w: number; h: number };

/** The eye to draw for an expression; `closed` is a blink, `squint` the gesture. */
export function eyeForm(expression: Expression, shape: EyeShape, closed: boolean, squint: boolean): EyeForm {
  const special = expression === "error" || expression === "surprised" || expression === "sleep";
  if (expression === "happy" || (shape === "arc" && !special)) return { kind: "arcUp" };
  if (expression === "sleep") return { kind: "arcDown" };
  if (expression === "error") return { kind: "cross" };
  const w = expression === "surprised" ? 11.5 : 8.5;
  let h = 17;
  if (expression === "surprised") h = 16;
  else if (expression === "thinking") h = 12;
  else if (expression === "sending") h = 10;
  else if (expression === "receiving") h = 19;
  if (closed) h = 1.6;
  else if (squint) h = h * 0.45;
  return { kind: "open", w, h };
}

/** Whether the eyes of this look can blink at all. */
export function canBlink(expression: Expression, shape: EyeShape): boolean {
  const form = eyeForm(expression, shape, false, false);
  return form.kind === "open" && expression !== "sleep" && expression !== "happy" && expression !== "error";
}

/** The sharp eye as a path: flat bottom, a top edge sloping towards the nose. */
export function sharpEyePath(cx: number, cy: number, h: number, left: boolean): string {
  const bottom = cy + 6;
  const outerTop = bottom - h * 0.66;
  const innerTop = outerTop + (h * 4) / 17;
  const s = left ? 1 : -1;
  const outer = cx - 6 * s;
  const inner = cx + 5 * s;
  return `M${outer},${bottom} L${inner},${bottom} L${inner},${innerTop} L${outer},${outerTop} Z`;
}

/**
 * The look toward the cursor from the avatar's centre: clamped to -1..1 and
 * rounded to one decimal, so small moves do not re-aim the eyes.
 */
export function lookFromCursor(cursor: readonly [number, number], centre: Look): Look {
  const round = (v: number) => Math.round(clamp1(v) * 10) / 10 + 0;
  return { x: round((cursor[0] - centre.x) / 320), y: round((cursor[1] - centre.y) / 180) };
}
