// The bridge's listener while a plugin's frame is shown: requests from that
// frame's window alone are answered, once the page it holds has shown it is
// the plugin's own, and a plugin allowed to read the music hears of every
// media change.
import { useEffect, type RefObject } from "react";
import type { MediaState, PluginManifest } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { mediaState } from "../../island/mediaStore";
import { notify } from "../../island/notifications";
import { handleBridgeRequest, isBridgeRequest, mediaPush, type BridgeContext, type MediaPush } from "./bridge";
import { pageChecks } from "./pageGuard";

function mediaOf(state: MediaState | null): MediaPush {
  return {
    title: state?.title ?? "",
    artist: state?.artist ?? "",
    album: state?.album ?? "",
    playing: state?.playing ?? false,
  };
}

function post(target: Window | null | undefined, message: unknown) {
  try {
    target?.postMessage(message, "*");
  } catch {
    // A value the frame cannot receive: the plugin waits in vain, nothing else.
  }
}

/**
 * `secret`: the one the frame's page was given to answer checks with; the
 * plugin's sandboxed page has no origin of its own, so its messages come
 * from the opaque origin "null".
 */
export function usePluginBridge(
  frame: RefObject<HTMLIFrameElement | null>,
  plugin: PluginManifest,
  live: boolean,
  secret: string,
) {
  useEffect(() => {
    if (!live) return;
    const ctx: BridgeContext = {
      plugin,
      storage: window.localStorage,
      media: () => mediaOf(mediaState.get()),
      notify,
      clipboardWrite: (text) => clipboardApi.writeText(text),
    };
    const checks = pageChecks(secret, (check) => post(frame.current?.contentWindow, check));
    const onMessage = (event: MessageEvent) => {
      const own = frame.current?.contentWindow;
      if (!own || event.source !== own || event.origin !== "null") return;
      if (checks.answer(event.data) || !isBridgeRequest(event.data)) return;
      const data: unknown = event.data;
      checks.whenOwnPage(() => handleBridgeRequest(ctx, data)?.then((reply) => post(own, reply)));
    };
    window.addEventListener("message", onMessage);
    const stopMedia = plugin.permissions.includes("media.read")
      ? mediaState.subscribe(() => {
          const push = mediaPush(mediaOf(mediaState.get()));
          checks.whenOwnPage(() => post(frame.current?.contentWindow, push));
        })
      : () => {};
    return () => {
      window.removeEventListener("message", onMessage);
      stopMedia();
    };
  }, [frame, plugin, live, secret]);
}
