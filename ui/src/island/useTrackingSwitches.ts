// The core's switches that follow the island's state: cursor tracking for the
// avatar's gaze, watching for clicks outside, and keyboard focus.
import { useEffect } from "react";
import { islandApi } from "../ipc/island";

export interface TrackingSwitches {
  trackCursor: boolean;
  watchOutside: boolean;
  /** The open view takes dropped files: a press outside counts once released, unless it brought files. */
  outsideTakesDrops?: boolean;
  focusable: boolean;
}

const ignore = () => {};

export function useTrackingSwitches({
  trackCursor,
  watchOutside,
  outsideTakesDrops = false,
  focusable,
}: TrackingSwitches): void {
  useEffect(() => void islandApi.trackCursor(trackCursor).catch(ignore), [trackCursor]);
  useEffect(
    () => void islandApi.watchOutside(watchOutside, watchOutside && outsideTakesDrops).catch(ignore),
    [watchOutside, outsideTakesDrops],
  );
  useEffect(() => void islandApi.setFocusable(focusable).catch(ignore), [focusable]);
}
