// The translator's rules: languages, what is being translated (one record,
// changed through named actions), the request, swapping and the local history.
import type { ClipItem, TranslateRequest, TranslateResult } from "../../ipc";
import { withField, type FieldSet } from "../../lib/record";
import type { Settings } from "../../store";

export const LANGUAGES: readonly (readonly [string, string])[] = [
  ["es", "Español"],
  ["en", "Inglés"],
  ["fr", "Francés"],
  ["de", "Alemán"],
  ["it", "Italiano"],
  ["pt", "Portugués"],
  ["ca", "Catalán"],
  ["ja", "Japonés"],
  ["zh", "Chino"],
  ["ko", "Coreano"],
  ["ru", "Ruso"],
  ["ar", "Árabe"],
  ["nl", "Neerlandés"],
  ["pl", "Polaco"],
  ["tr", "Turco"],
];

/** The Spanish name of a language code ("fr-FR" is French); an unknown code shows itself. */
export function languageName(code: string): string {
  const lower = code.toLowerCase();
  return LANGUAGES.find(([c]) => lower.startsWith(c))?.[1] ?? code;
}

export const HISTORY_KEY = "venno.translate.history";
export const HISTORY_ON_KEY = "venno.translate.history.on";
export const HISTORY_MAX = 30;
export const HISTORY_TEXT_MAX = 300;
/** The public service's address, as the core reaches it. */
export const MYMEMORY_HOST = "api.mymemory.translated.net";

export type Provider = "mymemory" | "ai";

export interface HistoryEntry {
  a: string;
  b: string;
}

export interface Langs {
  from: string;
  to: string;
}

export const initialLangs = (language: string): Langs => ({ from: "auto", to: language === "es" ? "en" : "es" });
export const initialProvider = (aiProvider: string): Provider => (aiProvider === "none" ? "mymemory" : "ai");

export function translateRequest(text: string, langs: Langs, provider: Provider, s: Settings): TranslateRequest {
  return {
    text,
    from: langs.from,
    to: langs.to,
    provider,
    aiProvider: s.ai.provider,
    ...(s.ai.model ? { aiModel: s.ai.model } : {}),
    ...(s.ai.baseUrl ? { aiBaseUrl: s.ai.baseUrl } : {}),
  };
}

/** The languages after the swap button, or null when swapping makes no sense yet. */
export function swapped(langs: Langs, result: TranslateResult | null): Langs | null {
  const detected = result?.detected ?? null;
  if (langs.from === "auto" && !detected) return null;
  if (langs.from === "auto") return { from: langs.to, to: detected ? detected.slice(0, 2).toLowerCase() : "es" };
  return { from: langs.to, to: langs.from };
}

/** The text, its languages and provider, and the last result shown. */
export interface Translation extends Langs {
  text: string;
  provider: Provider;
  result: TranslateResult | null;
  /** Swaps so far: the swap icon turns half a turn for each. */
  turns: number;
}

/** A new translation, from the interface language and with the configured AI provider when there is one. */
export const initialTranslation = (s: Pick<Settings, "language" | "ai">): Translation => ({
  ...initialLangs(s.language),
  text: "",
  provider: initialProvider(s.ai.provider),
  result: null,
  turns: 0,
});

/** What the controls set as it is; the result comes only through the actions below. */
export type TranslationFields = Pick<Translation, "text" | "from" | "to" | "provider">;

export type TranslationAction =
  | FieldSet<TranslationFields>
  /** The swap button: the languages change places, and a result becomes the text to translate back. */
  | { type: "swap" }
  | { type: "translated"; result: TranslateResult }
  /** A history entry picked: its text and translation come back as they were. */
  | { type: "recalled"; entry: HistoryEntry };

export function translation(t: Translation, a: TranslationAction): Translation {
  switch (a.type) {
    case "set":
      return withField(t, a);
    case "swap": {
      const next = swapped(t, t.result);
      if (!next) return t;
      const turned = { ...t, ...next, turns: t.turns + 1 };
      return t.result ? { ...turned, text: t.result.text, result: null } : turned;
    }
    case "translated":
      return { ...t, result: a.result };
    case "recalled":
      return { ...t, text: a.entry.a, result: { text: a.entry.b, detected: null, provider: "" } };
  }
}

/** The newest copied text (not a picture), if any. */
export const newestText = (items: ClipItem[]): string | null => items.find((i) => i.kind !== "image")?.text ?? null;

export function readHistory(raw: string | null): HistoryEntry[] {
  if (raw === null) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed
      .filter(
        (e): e is HistoryEntry =>
          typeof e === "object" && e !== null && typeof e.a === "string" && typeof e.b === "string",
      )
      .slice(0, HISTORY_MAX);
  } catch {
    return [];
  }
}

export function withEntry(list: readonly HistoryEntry[], source: string, translation: string): HistoryEntry[] {
  return [{ a: source.slice(0, HISTORY_TEXT_MAX), b: translation.slice(0, HISTORY_TEXT_MAX) }, ...list].slice(
    0,
    HISTORY_MAX,
  );
}

export const footnote = (provider: Provider, aiProvider: string) =>
  provider === "ai"
    ? `El texto solo se envía al pulsar «Traducir», a Venno AI · ${aiProvider}.`
    : `El texto solo se envía al pulsar «Traducir», a MyMemory (${MYMEMORY_HOST}).`;
