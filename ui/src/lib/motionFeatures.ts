// The animation library's heavier half: its features (animations, gestures,
// drag, layout) and the imperative animators. It loads after the island's
// first paint, which shows the pill at rest and needs none of it. Layout
// animations (`layout`, `layoutId`) are among the island's, hence domMax.
import { attachSpring, createScopedAnimate, domMax } from "motion/react";

export default domMax;
export { attachSpring };

/** `useAnimate`'s animator under the default configuration (motion never reduced). */
export const animate = createScopedAnimate({ reduceMotion: false });
