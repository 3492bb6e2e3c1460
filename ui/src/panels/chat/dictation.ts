// Dictation into the composer: the text typed before it started (base), what
// the recognizer settled (committed) and what it is still guessing (partial).
import type { VoiceEvent } from "../../ipc";

export interface VoiceError {
  message: string;
  /** The settings page that fixes it, when the core named one. */
  fix?: string;
}

export interface Dictation {
  listening: boolean;
  base: string;
  committed: string;
  partial: string;
  error: VoiceError | null;
}

export const idleDictation: Dictation = { listening: false, base: "", committed: "", partial: "", error: null };

export const DICTATION_FAILED = "Error de dictado";

/** Trims each piece, drops the empty ones and joins the rest with one blank. */
export function joinPieces(...pieces: string[]): string {
  return pieces
    .map((p) => p.trim())
    .filter((p) => p !== "")
    .join(" ");
}

/** A dictation about to start over the composer's text. */
export function startDictation(d: Dictation, composer: string): Dictation {
  return { ...d, base: composer, committed: "", partial: "", error: null };
}

export interface DictationStep {
  dictation: Dictation;
  /** The composer's new text, when the event changes it. */
  composer?: string;
  nod?: boolean;
  /** Dictation ended with settled text: the composer may be sent. */
  ended?: boolean;
}

export function dictationStep(d: Dictation, e: VoiceEvent): DictationStep {
  switch (e.kind) {
    case "start":
      return { dictation: { ...d, listening: true } };
    case "partial":
      return { dictation: { ...d, partial: e.text }, composer: joinPieces(d.base, d.committed, e.text) };
    case "final": {
      const committed = joinPieces(d.committed, e.text);
      return { dictation: { ...d, partial: "", committed }, composer: joinPieces(d.base, committed), nod: true };
    }
    case "error":
      return { dictation: { ...d, error: { message: e.error || DICTATION_FAILED, ...(e.fix ? { fix: e.fix } : {}) } } };
    case "end": {
      const committed = joinPieces(d.committed, d.partial);
      return {
        dictation: { ...d, listening: false, partial: "", committed },
        composer: joinPieces(d.base, committed),
        ended: committed !== "",
      };
    }
    default:
      return { dictation: d };
  }
}
