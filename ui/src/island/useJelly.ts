// The island's give under the pointer: it leans toward it, wobbles away from
// the side it left by, and remembers that side for the hover icons to fly in from.
import { useMotionValue, useTransform, type AnimationPlaybackControls, type MotionValue } from "motion/react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { loadMotion } from "../lib/motionLoader";
import { useLatest } from "../lib/useLatest";
import type { Side } from "./HoverBar";
import { onDevicePixels } from "./sizes";
import type { Thenable } from "./useHitRect";

export interface JellyInputs {
  /** Animations at "full". */
  full: boolean;
  placing: boolean;
  panelOpen: boolean;
  hoverShown: boolean;
  /** Device px per CSS px. */
  dpr: number;
  /** Called on every change of the lean, which moves the island. */
  measure(): void;
  followFrames(running: Thenable): void;
}

export interface Jelly {
  /** The lean as drawn: whole device px. */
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

const LEAN_SPRING = { stiffness: 260, damping: 22 };

export function useJelly({ full, placing, panelOpen, hoverShown, dpr, measure, followFrames }: JellyInputs): Jelly {
  // A spring value: each set springs toward the new lean. The animation code
  // arrives after the first paint; no pointer has leaned the island by then.
  const lean = useMotionValue(0);
  // A spring comes to rest a hair's breadth from its target: drawn there,
  // the island would sit between device px, blurred and off its place.
  const scale = useLatest(dpr);
  const drawn = useTransform(lean, (v) => onDevicePixels(v, scale.current));
  const scope = useRef<HTMLDivElement>(null);
  const wobbles = useRef(new Set<AnimationPlaybackControls>());
  const [hoverFrom, setHoverFrom] = useState<Side>("top");
  const last = useRef({ x: 0.5, y: 0.5 });

  useEffect(() => lean.on("change", measure), [lean, measure]);
  // A panel stands straight, and the pill does once the pointer has gone,
  // even where no pointer event said so (a panel closed under the pointer).
  const upright = panelOpen || !hoverShown;
  useEffect(() => {
    if (upright) lean.set(0);
  }, [upright, lean]);
  useEffect(() => {
    let detach: (() => void) | undefined;
    let live = true;
    void loadMotion().then((motion) => {
      if (live) detach = motion.attachSpring(lean, 0, LEAN_SPRING);
    });
    return () => {
      live = false;
      detach?.();
    };
  }, [lean]);
  // A wobble still running when the island goes stops with it.
  useEffect(() => {
    const running = wobbles.current;
    return () => {
      running.forEach((wobble) => wobble.stop());
      running.clear();
    };
  }, []);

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
      loadMotion().then(({ animate }) => {
        const wobble =
          side === "bottom"
            ? animate(el, { y: [0, 5, -1, 0], scaleY: [1, 1.04, 0.99, 1] }, { duration: 0.45 })
            : animate(el, { x: [0, 12 * s, -3 * s, 0], scaleX: [1, 1.03, 0.995, 1] }, { duration: 0.5 });
        wobbles.current.add(wobble);
        void wobble.finished.then(() => wobbles.current.delete(wobble));
        return wobble;
      }),
    );
  };

  return { lean: drawn, scope, hoverFrom, onPointerMove, onPointerLeave };
}
