// Thin wrappers over the core's commands: one call each, arguments by the
// command's own keys, results passed through untouched.
import { invoke } from "./host";
import type * as T from "./types";

const taskDefaults: Omit<T.Task, "title"> = {
  id: 0,
  notes: "",
  category: "",
  priority: 1,
  due: null,
  remind: null,
  done: false,
  created: 0,
};

function withTaskDefaults(task: Partial<T.Task>): Partial<T.Task> {
  const out: Record<string, unknown> = { ...taskDefaults };
  for (const [key, value] of Object.entries(task)) if (value !== undefined) out[key] = value;
  return out as Partial<T.Task>;
}

export const api = {
  // window and application
  processStats: () => invoke<T.ProcessStats>("app_process_stats"),
  quit: () => invoke<null>("app_quit"),
  foreground: () => invoke<T.ForegroundState | null>("foreground_current"),
  reposition: () => invoke<null>("island_reposition"),
  setFocusable: (focusable: boolean) => invoke<null>("island_set_focusable", { focusable }),
  setHitRect: (rect: T.Rect) => invoke<null>("island_set_hit_rect", { rect }),
  trackCursor: (enabled: boolean) => invoke<null>("island_track_cursor", { enabled }),
  watchOutside: (enabled: boolean) => invoke<null>("island_watch_outside", { enabled }),
  openUrl: (url: string) => invoke<null>("open_url", { url }),
  settingsGet: () => invoke<unknown>("settings_get"),
  settingsSet: (value: unknown) => invoke<null>("settings_set", { value }),
  // media
  openVennoMusic: () => invoke<null>("venno_music_open"),
  lyrics: (title: string, artist: string, album?: string | null, durationS?: number | null) =>
    invoke<T.LyricsResult>("lyrics_get", { title, artist, album, durationS }),
  mediaControl: (action: T.MediaAction, positionMs?: number) =>
    invoke<null>("media_control", { action, positionMs }),
  mediaSessions: () => invoke<T.MediaSession[]>("media_sessions"),
  mediaState: () => invoke<T.MediaState>("media_state"),
  coverPalette: (url: string) => invoke<string[]>("cover_palette", { url }),
  weather: (city: string, lang?: string) => invoke<T.WeatherReport>("weather_get", { city, lang }),
  // audio, network, privacy, system
  setDefaultDevice: (id: string) => invoke<null>("audio_set_default", { id }),
  setMute: (muted: boolean, input = false) => invoke<null>("audio_set_mute", { muted, input }),
  setVolume: (volume: number, input = false) => invoke<null>("audio_set_volume", { volume, input }),
  audioState: () => invoke<T.AudioState>("audio_state"),
  network: () => invoke<T.NetworkState>("network_state"),
  privacy: () => invoke<T.PrivacyState>("privacy_state"),
  drives: () => invoke<T.DriveInfo[]>("storage_drives"),
  systemStats: () => invoke<T.SystemStats>("system_stats"),
  // clipboard history
  clipClear: (keepPinned: boolean) => invoke<null>("clipboard_clear", { keepPinned }),
  clipCopy: (id: number) => invoke<null>("clipboard_copy", { id }),
  clipDelete: (id: number) => invoke<null>("clipboard_delete", { id }),
  clipImage: (id: number) => invoke<string>("clipboard_image", { id }),
  clipList: (query = "") => invoke<T.ClipItem[]>("clipboard_list", { query }),
  clipPin: (id: number, pinned: boolean) => invoke<null>("clipboard_pin", { id, pinned }),
  clipWriteText: (text: string) => invoke<null>("clipboard_write_text", { text }),
  // tasks
  deleteTask: (id: number) => invoke<null>("tasks_delete", { id }),
  tasks: () => invoke<T.Task[]>("tasks_list"),
  saveTask: (task: Partial<T.Task>) => invoke<number>("tasks_save", { task: withTaskDefaults(task) }),
  // assistant and its keys
  aiChat: (request: T.ChatRequest) => invoke<T.ChatReply>("ai_chat", { request }),
  secretDelete: (name: string) => invoke<null>("secret_delete", { name }),
  secretHas: (name: string) => invoke<boolean>("secret_has", { name }),
  secretSet: (name: string, value: string) => invoke<null>("secret_set", { name, value }),
  // monitors
  checkServer: (host: string, port: number, protocol: string) =>
    invoke<T.MonitorResult>("monitor_check_server", { host, port, protocol }),
  checkWebsite: (url: string) => invoke<T.MonitorResult>("monitor_check_website", { url }),
};

export const api2 = {
  hide: () => invoke<null>("island_hide"),
  updateCheck: (channel: string) => invoke<T.UpdateInfo>("updater_check", { channel }),
  updateInstall: (channel: string) => invoke<null>("updater_install", { channel }),
  // applications and files
  appIcon: (id: string) => invoke<string | null>("apps_icon", { id }),
  launch: (id: string) => invoke<null>("apps_launch", { id }),
  apps: (refresh = false) => invoke<T.AppEntry[]>("apps_list", { refresh }),
  cloud: () => invoke<T.CloudProvider[]>("cloud_status"),
  fileInfo: (paths: string[]) => invoke<T.FileEntry[]>("file_info", { paths }),
  fileOpen: (path: string) => invoke<null>("file_open", { path }),
  fileRecycle: (path: string) => invoke<null>("file_recycle", { path }),
  fileReveal: (path: string) => invoke<null>("file_reveal", { path }),
  fileThumb: (path: string, size = 64) => invoke<string | null>("file_thumb", { path, size }),
  dragOut: (paths: string[]) => invoke<null>("shelf_drag_out", { paths }),
  fsList: (path: string) => invoke<T.FileEntry[]>("fs_list", { path }),
  fsPlaces: () => invoke<T.Place[]>("fs_places"),
  runningApps: () => invoke<T.RunningApp[]>("running_apps"),
  // compression
  compressCancel: () => invoke<null>("compress_cancel"),
  optimize: (request: T.OptimizeRequest) => invoke<T.CompressResult>("compress_media", { request }),
  zip: (paths: string[], level?: number) => invoke<T.CompressResult>("compress_zip", { paths, level }),
  // downloads
  downloadsFolder: () => invoke<string>("downloads_folder"),
  downloads: (limit = 40) => invoke<T.DownloadEntry[]>("downloads_list", { limit }),
  ffmpeg: () => invoke<boolean>("ffmpeg_available"),
  // recorder
  recMics: () => invoke<string[]>("recorder_mics"),
  recPause: () => invoke<T.RecorderState>("recorder_pause"),
  recResume: () => invoke<T.RecorderState>("recorder_resume"),
  recStart: (options: T.RecOptions) => invoke<T.RecorderState>("recorder_start", { options }),
  recState: () => invoke<T.RecorderState>("recorder_state"),
  recStop: () => invoke<T.RecorderState>("recorder_stop"),
  recWindows: () => invoke<string[]>("recorder_windows"),
  // terminal
  termComplete: (shell: string, line: string, history: string[]) =>
    invoke<T.CompletionItem[]>("terminal_complete", { shell, line, history }),
  termCwd: () => invoke<string>("terminal_cwd"),
  termKill: () => invoke<null>("terminal_kill"),
  termRun: (shell: string, command: string, confirmed = false) =>
    invoke<T.TerminalResult>("terminal_run", { shell, command, confirmed }),
  termWarm: () => invoke<null>("terminal_warm"),
  // assistant extras
  attachmentPreview: (path: string) => invoke<T.AttachmentPreview>("ai_attachment_preview", { path }),
  translate: (request: T.TranslateRequest) => invoke<T.TranslateResult>("translate", { request }),
  aiModels: (provider: string, baseUrl?: string | null) =>
    invoke<string[]>("ai_models", { provider, baseUrl }),
  aiProbeModels: (provider: string, models: string[]) =>
    invoke<T.ProbeResult[]>("ai_probe_models", { provider, models }),
  // dictation
  voiceStart: (lang: string) => invoke<null>("voice_start", { lang }),
  voiceStop: () => invoke<null>("voice_stop"),
  voiceOpenSettings: (page: string) => invoke<null>("voice_open_settings", { page }),
  // phone transfer
  transferAdd: (paths: string[], texts: string[]) =>
    invoke<T.TransferState>("transfer_add", { paths, texts }),
  transferExtend: (minutes: number) => invoke<T.TransferState>("transfer_extend", { minutes }),
  transferStart: (paths: string[], texts: string[], ttlMin?: number | null, maxMb?: number | null) =>
    invoke<T.TransferState>("transfer_start", { paths, texts, ttlMin, maxMb }),
  transferState: () => invoke<T.TransferState>("transfer_state"),
  transferStop: () => invoke<null>("transfer_stop"),
  // plugins
  pluginHtml: (id: string) => invoke<string>("plugin_html", { id }),
  plugins: () => invoke<T.PluginManifest[]>("plugins_list"),
  pluginsFolder: () => invoke<null>("plugins_open_folder"),
};
