// The terminal panel's rules, apart from React: history, transcript, Tab and
// the ghost suggestion.
import type { CompletionItem, TerminalResult } from "../../ipc/types";
import { lastParts } from "../../paths";

export type Shell = "powershell" | "cmd";

export interface Entry {
  cmd: string;
  out: string;
  err: string;
  code: number | null;
  cwd: string;
}

export const HISTORY_KEY = "venno.term.history";
export const HISTORY_MAX = 200;
export const HISTORY_SENT = 50;
export const TRANSCRIPT_KEPT = 80;
export const LIST_MAX = 40;

/** The stored history; anything unreadable counts as empty. */
export function readHistory(raw: string | null): string[] {
  try {
    const parsed: unknown = JSON.parse(raw ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((h): h is string => typeof h === "string") : [];
  } catch {
    return [];
  }
}

/** The command at the front, any older copy removed, at most 200. */
export function pushHistory(history: readonly string[], cmd: string): string[] {
  return [cmd, ...history.filter((h) => h !== cmd)].slice(0, HISTORY_MAX);
}

/** The history position after an arrow key: up goes back, down forward to the fresh line (−1). */
export function stepHistory(position: number, length: number, up: boolean): number {
  if (up) return Math.min(position + 1, length - 1);
  return Math.max(position - 1, -1);
}

/** "cls" and "clear" clear the transcript here; "CLS" goes to the shell. */
export function clearsTranscript(cmd: string): boolean {
  return cmd === "cls" || cmd === "clear";
}

/** The transcript after a result: the last 80 entries, then the new one. */
export function withResult(entries: readonly Entry[], cmd: string, r: TerminalResult): Entry[] {
  return [...entries.slice(-TRANSCRIPT_KEPT), { cmd, out: r.stdout, err: r.stderr, code: r.code, cwd: r.cwd }];
}

/** The transcript after a failed call: the error as output, code 1, no cut. */
export function withFailure(entries: readonly Entry[], cmd: string, error: string, cwd: string): Entry[] {
  return [...entries, { cmd, out: "", err: error, code: 1, cwd }];
}

/** What "Copiar salida" puts on the clipboard. */
export function transcriptText(entries: readonly Entry[]): string {
  return entries.map((e) => "> " + e.cmd + "\n" + e.out + e.err).join("\n");
}

/** The folder as the prompt shows it: its last two parts. */
export function shortCwd(cwd: string): string {
  return lastParts(cwd, 2);
}

const startsWithIgnoringCase = (text: string, prefix: string) => text.toLowerCase().startsWith(prefix.toLowerCase());

/** The rest of the first suggestion drawn after the caret, or "". */
export function ghostRest(line: string, suggestions: readonly CompletionItem[], listOpen: boolean): string {
  const first = suggestions[0];
  if (listOpen || line === "" || !first) return "";
  if (!startsWithIgnoringCase(first.line, line) || first.line.length <= line.length) return "";
  return first.line.slice(line.length);
}

/** The longest prefix every suggestion's line starts with, ignoring case. */
export function commonPrefix(items: readonly CompletionItem[]): string {
  if (items.length === 0) return "";
  let prefix = items[0].line;
  while (prefix !== "" && !items.every((s) => startsWithIgnoringCase(s.line, prefix))) prefix = prefix.slice(0, -1);
  return prefix;
}

/** Whether the suggestions in hand still fit the line, so Tab need not ask again. */
export function suggestionsFit(line: string, suggestions: readonly CompletionItem[]): boolean {
  const first = suggestions[0];
  return !!first && startsWithIgnoringCase(first.line, line.replace(/\s+$/, ""));
}

export type TabStep =
  { kind: "none" } | { kind: "accept"; item: CompletionItem } | { kind: "extend"; line: string } | { kind: "open" };

/** What Tab does with the suggestions for the line (the list being closed). */
export function tabStep(line: string, items: readonly CompletionItem[]): TabStep {
  if (items.length === 0) return { kind: "none" };
  if (items.length === 1) return { kind: "accept", item: items[0] };
  const prefix = commonPrefix(items);
  if (prefix.length > line.length) return { kind: "extend", line: prefix };
  return { kind: "open" };
}

/** The highlight after Tab or an arrow in the open list. */
export function moveHighlight(index: number, count: number, delta: 1 | -1, wrap: boolean): number {
  if (count === 0) return 0;
  const next = index + delta;
  if (wrap) return (next + count) % count;
  return Math.min(Math.max(next, 0), count - 1);
}

const KIND_TEXT: Record<string, string> = {
  dir: "carpeta",
  file: "archivo",
  cmd: "programa",
  param: "parámetro",
  history: "historial",
};

const KIND_ICON: Record<string, string> = {
  dir: "folder",
  file: "file",
  cmd: "square-terminal",
  cmdlet: "zap",
  param: "corner-down-left",
  history: "history",
};

export function kindText(kind: string, shell: Shell): string {
  if (kind === "cmdlet") return shell === "powershell" ? "comando" : "interno";
  return KIND_TEXT[kind] ?? kind;
}

export function kindIcon(kind: string): string {
  return KIND_ICON[kind] ?? "square-terminal";
}

export const emptyHint = (shell: Shell) =>
  (shell === "powershell" ? "PowerShell" : "CMD") +
  " · permisos normales · Tab autocompletar · → aceptar sugerencia · ↑↓ historial · Ctrl+C detener · Ctrl+L limpiar";
