// The island window itself: its shape, input and placement, the foreground
// program beneath it, and the events the window and the application send.
import { invoke } from "./host";
import type * as T from "./types";

export const islandApi = {
  foreground: () => invoke<T.ForegroundState | null>("foreground_current"),
  hide: () => invoke<null>("island_hide"),
  reposition: () => invoke<null>("island_reposition"),
  runningApps: () => invoke<T.RunningApp[]>("running_apps"),
  setFocusable: (focusable: boolean) => invoke<null>("island_set_focusable", { focusable }),
  setHitRect: (rect: T.Rect, outline?: T.OutlinePart[]) => invoke<null>("island_set_hit_rect", { rect, outline }),
  trackCursor: (enabled: boolean) => invoke<null>("island_track_cursor", { enabled }),
  /** `takesDrops`: the open view takes files dropped on it, so a press outside counts once released. */
  watchOutside: (enabled: boolean, takesDrops = false) => invoke<null>("island_watch_outside", { enabled, takesDrops }),
};

export const islandEvents = {
  hover: "island://hover",
  cursor: "island://cursor",
  layout: "island://layout",
  foreground: "island://foreground",
  openPanel: "island://open-panel",
  outsideClick: "island://outside-click",
  drop: "island://drop",
  flush: "island://flush",
} as const;
