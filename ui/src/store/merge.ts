// Reading a stored settings document: merge over the defaults key by key,
// then the one-way fixes for documents written by older versions.

type Json = unknown;
type Obj = Record<string, Json>;

export function isPlainObject(v: Json): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/**
 * The defaults decide the shape: stored keys the defaults lack are dropped and
 * a stored value of the wrong type falls back to its default, key by key.
 * Lists are taken whole.
 */
export function mergeSettings<T>(defaults: T, stored: Json): T {
  const d = defaults as Json;
  if (!isPlainObject(d)) return (stored === undefined ? d : stored) as T;
  if (!isPlainObject(stored)) return defaults;
  const out: Obj = { ...d };
  for (const key of Object.keys(stored)) {
    if (!Object.prototype.hasOwnProperty.call(d, key)) continue;
    const dv = d[key];
    const sv = stored[key];
    if (isPlainObject(dv)) {
      out[key] = isPlainObject(sv) ? mergeSettings(dv, sv) : dv;
    } else if (Array.isArray(dv)) {
      out[key] = Array.isArray(sv) ? sv : dv;
    } else if (dv === null || (sv === null && key === "hue")) {
      out[key] = sv;
    } else if (sv !== null && typeof sv === typeof dv && !Array.isArray(sv) && typeof sv !== "object") {
      out[key] = sv;
    }
  }
  return out as T;
}

const NVIDIA_RETIRED_MODELS = new Set(["google/gemma-3-4b-it", "google/gemma-3-12b-it"]);
const JAVA_GAMES = /minecraft|lunar|badlion|feather/i;
const JAVA_EXES = ["javaw.exe", "java.exe", "minecraft.exe"];

/** Thrown when a document's profiles cannot be read; the caller keeps the defaults. */
export class UnreadableSettings extends Error {}

function migrateRetiredModel(doc: Obj): Obj {
  const ai = doc.ai;
  if (!isPlainObject(ai)) return doc;
  if (ai.provider === "nvidia" && typeof ai.model === "string" && NVIDIA_RETIRED_MODELS.has(ai.model)) {
    return { ...doc, ai: { ...ai, model: "" } };
  }
  return doc;
}

function migrateJavaProfiles(doc: Obj): Obj {
  const profiles = doc.profiles;
  if (!Array.isArray(profiles)) return doc;
  const gameWithoutApps = (p: Obj) =>
    (p.apps as Json[]).length === 0 && JAVA_GAMES.test(typeof p.name === "string" ? p.name : "");
  for (const p of profiles) {
    if (!isPlainObject(p) || !Array.isArray(p.apps)) throw new UnreadableSettings("perfil no válido");
  }
  const needed = (profiles as Obj[]).some((p) => !Array.isArray(p.titles) || gameWithoutApps(p));
  if (!needed) return doc;
  return {
    ...doc,
    profiles: (profiles as Obj[]).map((p) => ({
      ...p,
      titles: Array.isArray(p.titles) ? p.titles : [],
      apps: gameWithoutApps(p) ? [...JAVA_EXES] : p.apps,
    })),
  };
}

function migrateSearchIcon(doc: Obj): Obj {
  const hover = doc.hover;
  if (!isPlainObject(hover) || !Array.isArray(hover.icons)) return doc;
  const old = hover.icons as Json[];
  if (old.includes("search")) return doc;
  const icons = [
    "search",
    ...old.filter((i) => i !== "settings"),
    ...["transfer", "downloads"].filter((i) => !old.includes(i)),
    ...(old.includes("settings") ? ["settings"] : []),
  ];
  return { ...doc, hover: { ...hover, icons } };
}

/** Applies every fix in order; answers the same object when none applied. */
export function migrateSettings<T>(doc: T): T {
  let out = doc as Obj;
  out = migrateRetiredModel(out);
  out = migrateJavaProfiles(out);
  out = migrateSearchIcon(out);
  return out as T;
}

function toCount(v: Json, fallback: number): Json {
  if (typeof v !== "number") return v;
  if (!Number.isFinite(v)) return fallback;
  return Math.max(0, Math.round(v));
}

// Section, key and fallback of every field the core reads as a non-negative
// integer (the transfer limits are passed on to `transfer_start` as such).
const COUNT_FIELDS: readonly [string, string, number][] = [
  ["position", "monitor", 0],
  ["clipboard", "maxItems", 200],
  ["transfer", "ttlMin", 15],
  ["transfer", "maxMb", 2048],
];

function fixCount(section: Json, key: string, fallback: number): Json {
  if (!isPlainObject(section) || !(key in section)) return section;
  const value = toCount(section[key], fallback);
  return value === section[key] ? section : { ...section, [key]: value };
}

/**
 * The core reads `monitor` and `maxItems` as non-negative integers and drops
 * the whole document to its defaults otherwise, so a slider's fraction or a
 * negative value must never reach it. Answers the same object when nothing
 * needed fixing.
 */
export function normalizeIntegers<T>(doc: T): T {
  if (!isPlainObject(doc)) return doc;
  let out: Obj = doc;
  for (const [name, key, fallback] of COUNT_FIELDS) {
    const section = fixCount(out[name], key, fallback);
    if (section !== out[name]) out = { ...out, [name]: section };
  }
  if (Array.isArray(out.profiles)) {
    let changed = false;
    const profiles = out.profiles.map((p) => {
      if (!isPlainObject(p)) return p;
      const position = fixCount(p.position, "monitor", 0);
      if (position === p.position) return p;
      changed = true;
      return { ...p, position };
    });
    if (changed) out = { ...out, profiles };
  }
  return out as T;
}
