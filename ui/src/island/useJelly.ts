// The island's give under the pointer: it leans toward it, wobbles away from
// the side it left by, and remembers that side for the hover icons to fly in from.
import { useAnimate, useSpring, type MotionValue } from "motion/react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { Side } from "./HoverBar";
import type { Thenable } from "./useHitRect";

export interface JellyInputs {
  /** Animations at "full". */
  full: boolean;
  placing: boolean;
  panelOpen: boolean;
  hoverShown: boolean;
  /** Called on every change of the lean, which moves the island. */
  measure(): void;
  followFrames(running: Thenable): void;
}

export interface Jelly {
  lean: MotionValue<number>;
  /** The element that wobbles. */
  scope: RefObject<HTMLDivElement | null>;
  hoverFrom: Side;
  onPointerMove(e: ReactPointerEvent<HTMLElement>): void;
  onPointerLeave(): void;
}

/** Where the hover icons fly in from while the pointer moves at x (a fraction of the width). */
export function entrySide(fx: number): Side {
  return fx < 0.35 ? "left" : fx > 0.65 ? "right" : "top";
}

/** The side the pointer left by, from its last position as fractions of the box. */
export function leaveSide(p: { x: number; y: number }): Side {
  return p.y > 0.72 ? "bottom" : p.x < 0.5 ? "left" : "right";
}

export function useJelly({ full, placing, panelOpen, hoverShown, measure, followFrames }: JellyInputs): Jelly {
  const lean = useSpring(0, { stiffness: 260, damping: 22 });
  const [scope, animate] = useAnimate<HTMLDivElement>();
  const [hoverFrom, setHoverFrom] = useState<Side>("top");
  const last = useRef({ x: 0.5, y: 0.5 });

  useEffect(() => lean.on("change", measure), [lean, measure]);

  const onPointerMove = (e: ReactPointerEvent<HTMLElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    const fx = r.width > 0 ? (e.clientX - r.left) / r.width : 0.5;
    const fy = r.height > 0 ? (e.clientY - r.top) / r.height : 0.5;
    last.current = { x: fx, y: fy };
    if (full && !panelOpen && !placing) lean.set((fx - 0.5) * 7);
    if (!hoverShown) setHoverFrom(entrySide(fx));
  };

  const onPointerLeave = () => {
    if (!full || placing) return;
    lean.set(0);
    const side = leaveSide(last.current);
    setHoverFrom(side);
    const el = scope.current;
    if (!el || panelOpen) return;
    const s = side === "left" ? -1 : 1;
    followFrames(
      side === "bottom"
        ? animate(el, { y: [0, 5, -1, 0], scaleY: [1, 1.04, 0.99, 1] }, { duration: 0.45 })
        : animate(el, { x: [0, 12 * s, -3 * s, 0], scaleX: [1, 1.03, 0.995, 1] }, { duration: 0.5 }),
    );
  };

  return { lean, scope, hoverFrom, onPointerMove, onPointerLeave };
}
