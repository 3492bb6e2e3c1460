// What the core reports about the world around the island: where to draw it,
// the foreground program, camera and microphone use, the recorder, the phone
// transfer and the playing track. Asked once at start, then followed.
import { useEffect, useRef, useState } from "react";
import {
  listenEvent,
  type ForegroundState,
  type Layout,
  type MediaState,
  type PrivacyState,
  type RecorderState,
  type TransferState,
} from "../ipc";
import { devicesApi, devicesEvents } from "../ipc/devices";
import { islandApi, islandEvents } from "../ipc/island";
import { mediaApi, mediaEvents } from "../ipc/media";
import { recorderApi, recorderEvents } from "../ipc/recorder";
import { transferApi, transferEvents } from "../ipc/transfer";
import { useLatest } from "../lib/useLatest";
import { useObservable } from "../lib/observable";
import type { Settings } from "../store";
import { followActivitySources, pushPrivacyActivity } from "./activitySources";
import { acceptMedia, lastPlayingAt, mediaState } from "./mediaStore";
import { islandHidden } from "./shellStores";

export interface CoreState {
  layout: Layout;
  privacy: PrivacyState | null;
  /** The running or paused recording; none while the recorder is idle. */
  recorder: RecorderState | null;
  transfer: TransferState | null;
  foreground: ForegroundState | null;
  media: MediaState | null;
  /** Unix ms of the last moment the track was seen playing. */
  lastPlaying: number;
}

export interface ShellNow {
  /** The panel open when an event arrives, if any. */
  openPanelId(): string | null;
  settings(): Settings;
}

const ignore = () => {};
// The core announces every layout, mostly the same one again: no new render for those.
const sameLayout = (a: Layout, b: Layout) =>
  a.anchorX === b.anchorX && a.align === b.align && a.marginTop === b.marginTop && a.scale === b.scale;
const running = (r: RecorderState | null) => (r && r.status !== "idle" ? r : null);

export function useCoreState(now: ShellNow): CoreState {
  const [layout, setLayout] = useState<Layout>(() => ({
    anchorX: window.innerWidth / 2,
    align: "center",
    marginTop: 6,
    scale: 1,
  }));
  const [privacy, setPrivacy] = useState<PrivacyState | null>(null);
  const [recorder, setRecorder] = useState<RecorderState | null>(null);
  const [transfer, setTransfer] = useState<TransferState | null>(null);
  const [foreground, setForeground] = useState<ForegroundState | null>(null);
  const media = useObservable(mediaState);
  const lastPlaying = useObservable(lastPlayingAt);
  const shell = useLatest(now);
  const privacyBefore = useRef<PrivacyState | null>(null);

  useEffect(() => {
    const acceptPrivacy = (p: PrivacyState) => {
      if (!p) return;
      pushPrivacyActivity(p, privacyBefore.current);
      privacyBefore.current = p;
      setPrivacy(p);
    };
    const offs = [
      listenEvent<ForegroundState>(islandEvents.foreground, setForeground),
      listenEvent<Layout>(
        islandEvents.layout,
        (l) => l && typeof l.anchorX === "number" && setLayout((was) => (sameLayout(was, l) ? was : l)),
      ),
      listenEvent<PrivacyState>(devicesEvents.privacy, acceptPrivacy),
      listenEvent<RecorderState>(recorderEvents.state, (r) => setRecorder(running(r))),
      listenEvent<TransferState>(transferEvents.state, setTransfer),
      listenEvent<MediaState>(mediaEvents.state, (m) => m && acceptMedia(m)),
      followActivitySources({ openPanel: () => shell.current.openPanelId(), settings: () => shell.current.settings() }),
    ];
    // The core announced its first layout while the page was still loading;
    // without asking again, a stored position other than the centre would
    // leave the pill drawn centred until the next settings change.
    islandApi.reposition().catch(ignore);
    islandApi.foreground().then((f) => f && setForeground(f), ignore);
    devicesApi.privacy().then((p) => p && acceptPrivacy(p), ignore);
    recorderApi.state().then((r) => setRecorder(running(r)), ignore);
    transferApi.state().then((t) => t && t.active && setTransfer(t), ignore);
    mediaApi.state().then((m) => m && acceptMedia(m), ignore);
    return () => {
      for (const off of offs) off();
    };
  }, [shell]);

  // A centred layout that never got a place takes the middle of the window.
  useEffect(() => {
    const onResize = () =>
      setLayout((l) => (l.align === "center" && l.anchorX === 0 ? { ...l, anchorX: window.innerWidth / 2 } : l));
    onResize();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [layout.anchorX]);

  // Out of sight when the foreground rules hide the island or the window is not shown.
  const ruledOut = foreground?.visible === false;
  useEffect(() => {
    const follow = () => islandHidden.set(ruledOut || document.visibilityState === "hidden");
    follow();
    document.addEventListener("visibilitychange", follow);
    return () => document.removeEventListener("visibilitychange", follow);
  }, [ruledOut]);

  return { layout, privacy, recorder, transfer, foreground, media, lastPlaying };
}
