// The activity the pill shows now; one that turns into a notification
// surprises the avatar.
import { useEffect, useEffectEvent } from "react";
import { setAvatarMood } from "../avatar";
import { useStore } from "../lib/observable";
import { activityQueue, type Activity } from "./activities";

export function useHeadActivity(avatarOn: boolean): Activity | null {
  const activity = useStore(activityQueue.subscribe, activityQueue.current);
  const headKey = activity ? activity.id : null;
  // Only a new head counts, not a change of the avatar setting.
  const greet = useEffectEvent(() => {
    if (activity?.kind === "notification" && avatarOn) setAvatarMood("surprised", 1600);
  });
  useEffect(() => {
    if (headKey !== null) greet();
  }, [headKey]);
  return activity;
}
