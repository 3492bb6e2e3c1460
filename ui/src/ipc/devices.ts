// Audio devices, the network, camera and microphone use, and dictation.
import { invoke } from "./host";
import type * as T from "./types";

export const devicesApi = {
  audioState: () => invoke<T.AudioState>("audio_state"),
  network: () => invoke<T.NetworkState>("network_state"),
  privacy: () => invoke<T.PrivacyState>("privacy_state"),
  setDefaultDevice: (id: string) => invoke<null>("audio_set_default", { id }),
  setMute: (muted: boolean, input = false) => invoke<null>("audio_set_mute", { muted, input }),
  setVolume: (volume: number, input = false) => invoke<null>("audio_set_volume", { volume, input }),
  voiceOpenSettings: (page: string) => invoke<null>("voice_open_settings", { page }),
  voiceStart: (lang: string) => invoke<null>("voice_start", { lang }),
  voiceStop: () => invoke<null>("voice_stop"),
};

export const devicesEvents = {
  audioDevices: "audio://devices",
  volume: "audio://volume",
  network: "network://changed",
  privacy: "privacy://state",
  voice: "island://voice",
} as const;
