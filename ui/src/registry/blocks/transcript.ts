// The lines of an audio transcript, each with its time when it has one.

export interface TranscriptLine {
  t: number | null;
  text: string;
}

function secondsOf(text: string): number | null {
  const m = /^(?:(\d+):)?(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  return m[1] !== undefined ? Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) : Number(m[2]) * 60 + Number(m[3]);
}

export function transcriptLines(transcript: unknown): TranscriptLine[] {
  if (typeof transcript === "string") {
    return transcript
      .split("\n")
      .filter((l) => l.trim())
      .map((l) => {
        const m = /^\s*\[?((?:\d+:)?\d{1,2}:\d{2})\]?\s*(.*)$/.exec(l);
        return m ? { t: secondsOf(m[1]), text: m[2] } : { t: null, text: l.trim() };
      });
  }
  if (Array.isArray(transcript)) {
    return transcript.map((item) => {
      const o = (item ?? {}) as Record<string, unknown>;
      const time = o.t ?? o.time;
      const t = typeof time === "number" ? time : typeof time === "string" ? secondsOf(time) : null;
      return { t, text: String(o.text ?? "") };
    });
  }
  return [];
}

export const clock = (s: number) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;
