// The core's switches that follow the island's state: cursor tracking for the
// avatar's gaze, watching for clicks outside, and keyboard focus.
import { useEffect } from "react";
import { islandApi } from "../ipc/island";

export interface TrackingSwitches {
  trackCursor: boolean;
  watchOutside: boolean;
  focusable: boolean;
}

const ignore = () => {};

export function useTrackingSwitches({ trackCursor, watchOutside, focusable }: TrackingSwitches): void {
  useEffect(() => void islandApi.trackCursor(trackCursor).catch(ignore), [trackCursor]);
  useEffect(() => void islandApi.watchOutside(watchOutside).catch(ignore), [watchOutside]);
  useEffect(() => void islandApi.setFocusable(focusable).catch(ignore), [focusable]);
}
