// Where the island's `m` components get the animation library's features:
// fetched after the first paint (motionFeatures), so a view drawn outside
// the island (a test page) needs this around it as the island has.
import { LazyMotion } from "motion/react";
import type { ReactNode } from "react";
import { motionFeatures } from "./motionLoader";

export function IslandMotion({ children }: { children?: ReactNode }) {
  return <LazyMotion features={motionFeatures}>{children}</LazyMotion>;
}
