// The settings panel's decisions as plain functions: list editing, profiles,
// the hover row, the picker's filter and placement, the model lists.
import type { ProbeResult } from "../../ipc";
import { defaultSettings, type Profile, type Settings } from "../../store";

// ---- list editor --------------------------------------------------------

export const appSuggestions = [
  "chrome.exe",
  "firefox.exe",
  "msedge.exe",
  "code.exe",
  "discord.exe",
  "javaw.exe",
  "minecraft.exe",
  "obs64.exe",
  "photoshop.exe",
  "premiere pro.exe",
  "spotify.exe",
  "steam.exe",
] as const;

/** The list after submitting `typed`: trimmed, lower case, ".exe" added; unchanged when empty or present. */
export function addToList(list: readonly string[], typed: string): string[] {
  const text = typed.trim().toLowerCase();
  if (!text || list.includes(text)) return [...list];
  const item = text.endsWith(".exe") ? text : text + ".exe";
  if (list.includes(item)) return [...list];
  return [...list, item];
}

/** Window-title words are stored without a trailing ".exe" (any case). */
export function cleanTitles(list: readonly string[]): string[] {
  return list.map((t) => t.replace(/\.exe$/i, ""));
}

// ---- picker -------------------------------------------------------------

export interface PickerOption {
  value: string;
  label?: string;
  hint?: string;
}

export const PICKER_MAX_SHOWN = 300;

export function filterOptions(options: readonly PickerOption[], query: string): PickerOption[] {
  const q = query.trim().toLowerCase();
  const shown = q ? options.filter((o) => `${o.label ?? o.value} ${o.value}`.toLowerCase().includes(q)) : [...options];
  return shown.slice(0, PICKER_MAX_SHOWN);
}

export interface Box {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

export interface PopupPlace {
  up: boolean;
  maxHeight: number;
  left: number;
  width: number;
  /** The popup's top edge (opening down) or its bottom edge's distance from the page bottom is computed by the caller. */
  edge: number;
}

/** Where the popup opens for the button `b` inside the container `c`. */
export function pickerPlacement(b: Box, c: Box, searchable: boolean, shown: number): PopupPlace {
  const below = c.bottom - b.bottom - 10;
  const above = b.top - c.top - 10;
  const wanted = Math.min(280, (searchable ? 40 : 0) + 31 * shown + 12);
  const up = below < Math.min(wanted, 180) && above > below;
  const room = up ? above : below;
  return {
    up,
    maxHeight: Math.max(90, Math.min(wanted, room)),
    left: b.left,
    width: b.width,
    edge: up ? b.top - 6 : b.bottom + 6,
  };
}

/** The label on the picker's button. */
export function pickerLabel(options: readonly PickerOption[], value: string): string | null {
  const hit = options.find((o) => o.value === value);
  if (hit) return hit.label ?? hit.value;
  return value ? value : null;
}

// ---- profiles -----------------------------------------------------------

export function newProfileId(now = Date.now()): string {
  return "p" + now.toString(36);
}

function profileBase(settings: Settings, name: string, apps: string[], now: number): Profile {
  return {
    id: newProfileId(now),
    name,
    enabled: true,
    apps,
    titles: [],
    position: { ...settings.position },
    fullscreen: "show",
    gamer: false,
  };
}

export interface ForegroundSeen {
  exe: string;
  name: string;
}

/** "Nuevo perfil": named after the foreground app unless that is the desktop. */
export function newProfile(
  settings: Settings,
  foreground: ForegroundSeen | null,
  lastExe: string,
  now = Date.now(),
): Profile {
  const fromApp = foreground && foreground.exe && foreground.exe.toLowerCase() !== "explorer.exe";
  const name = fromApp
    ? (foreground!.name || foreground!.exe).slice(0, 40)
    : "Perfil " + (settings.profiles.length + 1);
  const apps = fromApp ? [foreground!.exe] : lastExe ? [lastExe] : [];
  return profileBase(settings, name, apps, now);
}

export function minecraftProfile(settings: Settings, now = Date.now()): Profile {
  return { ...profileBase(settings, "Minecraft", ["javaw.exe", "java.exe", "minecraft.exe"], now), gamer: true };
}

export function hasMinecraftProfile(profiles: readonly Profile[]): boolean {
  return profiles.some((p) => p.apps.includes("javaw.exe"));
}

export function replaceProfile(profiles: readonly Profile[], changed: Profile): Profile[] {
  return profiles.map((p) => (p.id === changed.id ? changed : p));
}

// ---- hover row ----------------------------------------------------------

/** Swaps the id at `index` with its neighbour (`dir` -1 up, +1 down); unchanged at the ends. */
export function moveIcon(icons: readonly string[], index: number, dir: -1 | 1): string[] {
  const other = index + dir;
  const out = [...icons];
  if (index < 0 || index >= out.length || other < 0 || other >= out.length) return out;
  [out[index], out[other]] = [out[other], out[index]];
  return out;
}

export function toggleIn(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

// ---- whole-document changes ---------------------------------------------

export function withLowPower(settings: Settings, on: boolean): Settings {
  return { ...settings, performance: { lowPower: on }, animations: { level: on ? "reduced" : "full" } };
}

export function withPositionReset(settings: Settings): Settings {
  return {
    ...settings,
    position: { ...defaultSettings.position },
    size: { ...defaultSettings.size },
    shape: "floating",
  };
}

export function transferSizeLabel(mb: number): string {
  return mb < 1024 ? `${mb} MB` : `${mb / 1024} GB`;
}

// ---- assistant models ---------------------------------------------------

const NON_CHAT = [
  "embed",
  "guard",
  "safety",
  "retriever",
  "clip",
  "detector",
  "calibration",
  "translate",
  "reward",
  "rerank",
  "starcoder",
  "cosmos",
];

export function isChatModel(id: string): boolean {
  const lower = id.toLowerCase();
  return !NON_CHAT.some((word) => lower.includes(word));
}

export function loadedStatus(total: number, shown: number): string {
  const hidden = total - shown;
  return (
    `${shown} modelos de chat disponibles` +
    (hidden > 0 ? ` (ocultos ${hidden} de embeddings, seguridad, visión o traducción)` : "") +
    ": elige uno en el campo Modelo"
  );
}

export type { ProbeResult };

/** Working models first, fastest first; then every other model in its previous order. */
export function orderByProbe(models: readonly string[], results: readonly ProbeResult[]): string[] {
  const working = results
    .filter((r) => r.ok)
    .sort((a, b) => a.ms - b.ms)
    .map((r) => r.model);
  const set = new Set(working);
  return [...working, ...models.filter((m) => !set.has(m))];
}

export function probeStatus(results: readonly ProbeResult[]): string {
  const ok = results.filter((r) => r.ok).sort((a, b) => a.ms - b.ms);
  const fastest = ok[0];
  return (
    `${ok.length} de ${results.length} funcionan con tu cuenta. Más rápido: ` +
    `${fastest ? fastest.model : "—"} (${fastest ? (fastest.ms / 1000).toFixed(1) : "-"} s).`
  );
}

export function probeHint(result: ProbeResult | undefined): string | undefined {
  if (!result) return undefined;
  return result.ok ? `✓ ${(result.ms / 1000).toFixed(1)} s` : `✗ ${result.error || "no funciona"}`;
}

/** The key page's address as a hint: no scheme, no trailing slash. */
export function bareAddress(url: string): string {
  return url.replace(/^[a-z]+:\/\//i, "").replace(/\/$/, "");
}
