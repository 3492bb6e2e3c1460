// The bridge while a plugin's frame is shown: requests are answered when they
// come over the channel the page in the frame opened with its secret (only
// the plugin's own page can), and a plugin allowed to read the music hears of
// every media change over that channel.
import { useEffectEvent, useLayoutEffect, type RefObject } from "react";
import type { MediaState, PluginManifest } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { mediaState } from "../../island/mediaStore";
import { notify } from "../../island/notifications";
import { handleBridgeRequest, mediaPush, type BridgeContext, type MediaPush } from "./bridge";
import { pageChannel } from "./pageGuard";

function mediaOf(state: MediaState | null): MediaPush {
  return {
    title: state?.title ?? "",
    artist: state?.artist ?? "",
    album: state?.album ?? "",
    playing: state?.playing ?? false,
  };
}

function post(target: MessagePort, message: unknown) {
  try {
    target.postMessage(message);
  } catch {
    // A value the frame cannot receive: the plugin waits in vain, nothing else.
  }
}

/**
 * `secret`: the one the frame's page was given to open its channel with; the
 * plugin's sandboxed page has no origin of its own, so its messages come
 * from the opaque origin "null".
 */
export function usePluginBridge(
  frame: RefObject<HTMLIFrameElement | null>,
  plugin: PluginManifest,
  live: boolean,
  secret: string,
) {
  // The manifest as shown now, without closing the page's channel when it changes.
  const context = useEffectEvent((): BridgeContext => ({
    plugin,
    storage: window.localStorage,
    media: () => mediaOf(mediaState.get()),
    notify,
    clipboardWrite: (text) => clipboardApi.writeText(text),
  }));
  const hearsMedia = useEffectEvent(() => plugin.permissions.includes("media.read"));
  // Listening from the frame's first commit: the page offers its channel
  // once, as it starts.
  useLayoutEffect(() => {
    if (!live) return;
    let channel: MessagePort | null = null;
    const onMessage = (event: MessageEvent) => {
      const own = frame.current?.contentWindow;
      if (!own || event.source !== own || event.origin !== "null") return;
      const port = pageChannel(event, secret);
      if (!port) return;
      // The page loaded again: its earlier document is gone.
      channel?.close();
      channel = port;
      port.onmessage = ({ data }) => void handleBridgeRequest(context(), data)?.then((reply) => post(port, reply));
    };
    window.addEventListener("message", onMessage);
    const stopMedia = mediaState.subscribe(() => {
      if (channel && hearsMedia()) post(channel, mediaPush(mediaOf(mediaState.get())));
    });
    return () => {
      window.removeEventListener("message", onMessage);
      stopMedia();
      channel?.close();
    };
  }, [frame, live, secret]);
}
