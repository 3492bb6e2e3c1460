// Records that cross the bridge, as the core writes them (camelCase keys).

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A part the page draws solid: a rectangle and its corner radii (top-left, top-right, bottom-right, bottom-left). */
export interface OutlinePart extends Rect {
  r: [number, number, number, number];
}

export interface ProcessStats {
  workingSet: number;
  privateBytes: number;
}

export interface ForegroundState {
  exe: string;
  name: string;
  fullscreen: boolean;
  exclusive: boolean;
  visible: boolean;
  profile: string | null;
  gamer: boolean;
}

export interface Layout {
  anchorX: number;
  align: "left" | "right" | "center";
  marginTop: number;
  scale: number;
}

export interface DropEvent {
  kind: "enter" | "over" | "drop" | "leave";
  paths: string[];
  x: number;
  y: number;
}

export interface UpdateInfo {
  available: boolean;
  current: string;
  version: string;
  notes: string;
  date: string;
}

export interface ProbeResult {
  model: string;
  ok: boolean;
  ms: number;
  error?: string | null;
}

export interface UpdateProgress {
  bytes: number;
  total: number | null;
}

export interface MediaState {
  available: boolean;
  source: string;
  isVenno: boolean;
  title: string;
  artist: string;
  album: string;
  durationMs: number;
  positionMs: number;
  positionUpdatedAt: number;
  playing: boolean;
  canNext: boolean;
  canPrev: boolean;
  canSeek: boolean;
  cover: string;
  positionApprox: boolean;
}

export type MediaAction = "play" | "pause" | "toggle" | "next" | "prev" | "seek";

export interface MediaSession {
  source: string;
  title: string;
  playing: boolean;
}

export interface LyricsResult {
  synced: { t: number; text: string }[];
  plain: string;
  instrumental: boolean;
  source: string;
}

export interface WeatherReport {
  place: { name: string; country: string; admin1: string };
  current: Record<string, number>;
  daily: Record<string, (number | string)[]>;
  fetchedAt: number;
  source: string;
}

export type FileKind = "folder" | "code" | "text" | "image" | "video" | "audio" | "archive" | "doc" | "pdf" | "other";

export interface FileEntry {
  path: string;
  name: string;
  ext: string;
  size: number;
  isDir: boolean;
  modified: number;
  kind: FileKind;
}

export interface Place {
  name: string;
  path: string;
  icon: string;
}

export interface AppEntry {
  name: string;
  id: string;
}

export interface AudioDevice {
  id: string;
  name: string;
  isDefault: boolean;
  kind: "headset" | "headphones" | "microphone" | "speakers" | "bluetooth" | "other";
}

export interface AudioState {
  volume: number;
  muted: boolean;
  micVolume: number;
  micMuted: boolean;
  outputs: AudioDevice[];
  inputs: AudioDevice[];
}

export interface VolumeEvent {
  volume: number;
  muted: boolean;
}

export interface NetworkState {
  connected: boolean;
  internet: boolean;
  kind: "none" | "wifi" | "cellular" | "ethernet" | "other";
  ssid: string;
  profile: string;
  localIp: string;
  bluetooth: boolean | null;
}

export interface PrivacyState {
  cameras: string[];
  microphones: string[];
  cameraInUseBy: string[];
  micInUseBy: string[];
}

export interface DriveInfo {
  letter: string;
  label: string;
  filesystem: string;
  kind: "unknown" | "removable" | "fixed" | "network" | "cdrom" | "ram";
  total: number;
  free: number;
}

export interface SystemStats {
  batteryPercent: number | null;
  charging: boolean;
  memTotal: number;
  memUsed: number;
  cpu: number | null;
}

export interface GamerStats {
  gpu: number | null;
  pingMs: number | null;
}

export interface RunningApp {
  title: string;
  exe: string;
  name: string;
  path: string;
}

export interface CloudProvider {
  id: "onedrive" | "gdrive" | "dropbox";
  name: string;
  installed: boolean;
  running: boolean;
  folder?: string;
  status: "connected" | "stopped" | "not_connected";
  note: string;
}

export interface VoiceEvent {
  kind: "start" | "partial" | "final" | "error" | "end";
  text: string;
  error?: string;
  fix?: "speech" | "privacy-microphone" | "privacy-speech";
}

export interface DownloadEntry {
  name: string;
  path: string;
  ext: string;
  isDir: boolean;
  size: number;
  modified: number;
  inProgress: boolean;
  kind: FileKind;
}

export interface DownloadProgress {
  name: string;
  bytes: number;
}

export interface TerminalResult {
  stdout: string;
  stderr: string;
  code: number | null;
  cwd: string;
  needsConfirm: boolean;
}

export interface CompletionItem {
  label: string;
  line: string;
  kind: "cmd" | "cmdlet" | "dir" | "file" | "param" | "history";
}

export interface OptimizeRequest {
  path: string;
  profile: string;
  quality: number;
  maxSize: number;
  format: string;
}

export interface CompressProgress {
  done: number;
  total: number;
  name: string;
}

export interface CompressResult {
  path: string;
  original: number;
  result: number;
}

export interface RecOptions {
  target: "screen" | "window" | "region";
  windowTitle: string;
  region: [number, number, number, number];
  fps: number;
  quality: "low" | "medium" | "high";
  format: "mp4" | "mkv";
  outDir?: string;
  mic?: string;
}

export interface RecorderState {
  status: "idle" | "recording" | "paused";
  elapsedMs: number;
  output: string;
  encoder: string;
}

/** Recordings a killed run left, joined at this start: the files made, and how many could not be. */
export interface RecoveredRecordings {
  saved: string[];
  lost: number;
}

export interface Task {
  id: number;
  title: string;
  notes: string;
  category: string;
  priority: number;
  due: number | null;
  remind: number | null;
  done: boolean;
  created: number;
}

export interface ClipItem {
  id: number;
  kind: "text" | "link" | "code" | "image";
  text: string;
  thumb: string;
  pinned: boolean;
  created: number;
}

export interface ChatMessage {
  role: string;
  content: string;
}

export interface ChatRequest {
  provider: string;
  model?: string | null;
  baseUrl?: string | null;
  system?: string | null;
  messages: ChatMessage[];
  effort?: string | null;
  attachments?: string[];
}

export interface ChatReply {
  text: string;
  model: string;
  provider: string;
  notice?: string;
}

export type AttachmentPreview =
  | { type: "text"; name: string; chars: number; truncated: boolean }
  | { type: "image"; name: string; mime: string; bytes: number }
  | { type: "pdf"; name: string; bytes: number }
  | { type: "meta"; name: string; desc: string };

export interface TranslateRequest {
  text: string;
  from: string;
  to: string;
  provider: string;
  aiProvider?: string;
  aiModel?: string;
  aiBaseUrl?: string;
}

export interface TranslateResult {
  text: string;
  detected: string | null;
  provider: string;
}

export interface TransferState {
  active: boolean;
  url: string;
  qrSvg: string;
  expiresAt: number;
  files: { name: string; size: number; downloads: number }[];
  texts: string[];
  received: Record<string, unknown>[];
  clients: Record<string, unknown>[];
  maxMb: number;
  saveDir: string;
}

export interface PluginManifest {
  id: string;
  name: string;
  version: string;
  author: string;
  description: string;
  permissions: string[];
  entry: string;
  icon: string;
  size: [number, number] | null;
}

export interface MonitorResult {
  status: "online" | "degraded" | "offline";
  httpCode: number | null;
  latencyMs: number | null;
  tlsValid: boolean | null;
  error: string | null;
  attempts: number;
}
