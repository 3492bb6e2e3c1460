// The conversation as the panel keeps it, what of it goes to the provider,
// and its copy in web storage.
import type { ChatMessage } from "../../ipc";

export interface ChatEntry {
  role: "user" | "assistant";
  content: string;
  /** Full paths, only on user messages that carried attachments. */
  files?: string[];
  /** A failure shown in the thread; never sent back. */
  error?: boolean;
  /** A confirmation of a local command; never sent back. */
  local?: boolean;
  /** Still to be typed out. */
  fresh?: boolean;
}

export const HISTORY_KEY = "venno.ai.history";
/** Entries the stored history keeps. */
export const HISTORY_KEEP = 40;

export function userEntry(content: string, files: string[] = []): ChatEntry {
  return files.length ? { role: "user", content, files } : { role: "user", content };
}

export const errorEntry = (content: string): ChatEntry => ({ role: "assistant", content, error: true });

/** What the provider sees of the conversation, followed by the new message. */
export function messagesToSend(entries: readonly ChatEntry[], sent: string): ChatMessage[] {
  const earlier = entries.filter((e) => !e.error && !e.local).map((e) => ({ role: e.role, content: e.content }));
  return [...earlier, { role: "user", content: sent }];
}

function readEntry(value: unknown): ChatEntry | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if ((v.role !== "user" && v.role !== "assistant") || typeof v.content !== "string") return null;
  const entry: ChatEntry = { role: v.role, content: v.content, fresh: false };
  if (Array.isArray(v.files)) {
    const files = v.files.filter((f): f is string => typeof f === "string");
    if (files.length) entry.files = files;
  }
  if (v.error === true) entry.error = true;
  if (v.local === true) entry.local = true;
  return entry;
}

/** The stored conversation; anything unreadable gives an empty one. */
export function readHistory(raw: string | null): ChatEntry[] {
  if (raw === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.map(readEntry).filter((e): e is ChatEntry => e !== null);
}

/** The stored form: the last entries, without the typing-out mark. */
export function historyText(entries: readonly ChatEntry[]): string {
  return JSON.stringify(entries.slice(-HISTORY_KEEP).map(({ fresh: _fresh, ...rest }) => rest));
}

export function loadHistory(): ChatEntry[] {
  try {
    return readHistory(localStorage.getItem(HISTORY_KEY));
  } catch {
    return [];
  }
}

export function storeHistory(entries: readonly ChatEntry[]): void {
  try {
    localStorage.setItem(HISTORY_KEY, historyText(entries));
  } catch {
    // a history that cannot be written is only not kept
  }
}
