// Fetches the animation library's heavier half (motionFeatures) once, after
// the first paint; `LazyMotion` (IslandMotion) and the island's own animators
// share it.
import { afterFirstFrame } from "./firstFrame";

type MotionFeatures = typeof import("./motionFeatures");

let loading: Promise<MotionFeatures> | undefined;

export function loadMotion(): Promise<MotionFeatures> {
  loading ??= afterFirstFrame().then(() => import("./motionFeatures"));
  return loading;
}

/** For `LazyMotion`'s `features`. */
export const motionFeatures = () => loadMotion().then((features) => features.default);
