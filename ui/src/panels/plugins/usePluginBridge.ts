// The bridge's listener while a plugin's frame is shown: requests from that
// frame's window alone are answered, and a plugin allowed to read the music
// hears of every media change.
import { useEffect, type RefObject } from "react";
import type { MediaState, PluginManifest } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { mediaState } from "../../island/mediaStore";
import { notify } from "../../island/notifications";
import { handleBridgeRequest, mediaPush, type BridgeContext, type MediaPush } from "./bridge";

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

export function usePluginBridge(frame: RefObject<HTMLIFrameElement | null>, plugin: PluginManifest, live: boolean) {
  useEffect(() => {
    if (!live) return;
    const ctx: BridgeContext = {
      plugin,
      storage: window.localStorage,
      media: () => mediaOf(mediaState.get()),
      notify,
      clipboardWrite: (text) => clipboardApi.writeText(text),
    };
    const onMessage = (event: MessageEvent) => {
      const own = frame.current?.contentWindow;
      if (!own || event.source !== own) return;
      handleBridgeRequest(ctx, event.data)?.then((reply) => post(own, reply));
    };
    window.addEventListener("message", onMessage);
    const stopMedia = plugin.permissions.includes("media.read")
      ? mediaState.subscribe(() => post(frame.current?.contentWindow, mediaPush(mediaOf(mediaState.get()))))
      : () => {};
    return () => {
      window.removeEventListener("message", onMessage);
      stopMedia();
    };
  }, [frame, plugin, live]);
}
