// What the pill shows when no panel or activity is up.
export { IdleRow, clockText, type IdleRowProps } from "./IdleRow";
export { NowPlayingRow, type NowPlayingRowProps } from "./NowPlayingRow";
export { RecordingPill } from "./RecordingPill";
export { GamerBar, LiveGamerBar } from "./GamerBar";
export { DropSplitView, type DropSide, type DropSplitViewProps } from "./DropSplitView";
export { PrivacyDots } from "./PrivacyDots";
export {
  gamerReadings,
  gamerPills,
  startGamerPolling,
  useGamerPolling,
  type GamerReadings,
  type GamerPill,
} from "./gamer";
