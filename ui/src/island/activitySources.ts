// Core events that become activities in the pill or notifications.
import {
  listenEvent,
  type ClipItem,
  type DownloadEntry,
  type DownloadProgress,
  type PrivacyState,
  type Unlisten,
  type VolumeEvent,
} from "../ipc";
import { clipboardEvents } from "../ipc/clipboard";
import { devicesEvents } from "../ipc/devices";
import { downloadsEvents } from "../ipc/downloads";
import { transferEvents } from "../ipc/transfer";
import type { Settings } from "../store";
import { activityQueue } from "./activities";
import { setAvatarMood } from "../avatar";
import { notify } from "./notifications";

export function stripPartial(name: string): string {
  return name.replace(/\.(crdownload|part|partial|download)$/i, "");
}

/** The first app of each list that the previous state did not name (all are new without one). */
export function newPrivacyUsers(next: PrivacyState, before: PrivacyState | null) {
  const fresh = (now: string[] | undefined, old: string[] | undefined) =>
    (now ?? []).find((a) => !old || !old.includes(a)) ?? null;
  return { camera: fresh(next.cameraInUseBy, before?.cameraInUseBy), mic: fresh(next.micInUseBy, before?.micInUseBy) };
}

export function pushPrivacyActivity(next: PrivacyState, before: PrivacyState | null): void {
  const { camera, mic } = newPrivacyUsers(next, before);
  if (camera || mic)
    activityQueue.push({ id: "privacy", kind: "privacy", priority: 80, ttl: 3500, data: { camera, mic } });
}

interface ShellNow {
  /** The panel open when the event arrives, if any. */
  openPanel(): string | null;
  settings(): Settings;
}

/** Follows the events that raise activities; privacy is followed by the shell, which keeps the state. */
export function followActivitySources(now: ShellNow): Unlisten {
  const offs = [
    listenEvent<ClipItem>(clipboardEvents.changed, (item) => {
      if (now.openPanel() === "clipboard" || !item) return;
      activityQueue.push({
        id: "clip",
        kind: "clipboard",
        priority: 40,
        ttl: 1500,
        data: { kind: item.kind, text: item.text },
      });
    }),
    listenEvent<DownloadProgress>(downloadsEvents.progress, (p) => {
      if (now.openPanel() === "downloads" || !p) return;
      activityQueue.push({
        id: "dl-progress",
        kind: "download",
        priority: 45,
        ttl: 2500,
        data: { name: stripPartial(p.name), bytes: p.bytes, progress: true },
      });
    }),
    listenEvent<VolumeEvent>(devicesEvents.volume, (v) => {
      if (now.openPanel() === "audio" || !now.settings().priorities.volumeInterrupts || !v) return;
      activityQueue.push({
        id: "volume",
        kind: "volume",
        priority: 60,
        ttl: 1800,
        data: { volume: v.volume, muted: v.muted },
      });
    }),
    listenEvent<DownloadEntry>(downloadsEvents.done, (d) => {
      activityQueue.dismiss("dl-progress");
      if (!d) return;
      activityQueue.push({
        id: "dl-done",
        kind: "download",
        priority: 65,
        ttl: 4500,
        data: { name: d.name, path: d.path, done: true },
      });
    }),
    listenEvent<Record<string, unknown>>(transferEvents.progress, (p) => {
      if (now.openPanel() === "transfer" || !p) return;
      activityQueue.push({ id: "tr-progress", kind: "transfer", priority: 66, ttl: 2500, data: { ...p } });
    }),
    listenEvent<{ kind: string; name: string; text: string }>(transferEvents.received, (item) => {
      if (!item) return;
      const file = item.kind === "file";
      notify({
        app: "Venno Transfer",
        title: file ? "Archivo recibido" : "Texto recibido",
        body: file ? item.name : item.text,
        priority: 1,
      });
      setAvatarMood("happy", 1400);
    }),
  ];
  return () => {
    for (const off of offs) off();
  };
}
