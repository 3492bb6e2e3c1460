// Tables of the block grammar: fence keywords, language aliases and the
// kinds of linked files.
import type { BlockType } from "./types";

export const FENCE_KINDS: Record<string, BlockType> = {
  mermaid: "MERMAID",
  math: "MATH",
  latex: "MATH",
  tex: "MATH",
  katex: "MATH",
  chart: "CHART",
  kpi: "KPI",
  dashboard: "DASHBOARD",
  csv: "TABLE",
  tsv: "TABLE",
  json: "JSON",
  diff: "DIFF",
  patch: "DIFF",
  console: "TERMINAL",
  terminal: "TERMINAL",
  output: "TERMINAL",
  "shell-session": "TERMINAL",
  buttons: "BUTTON",
  actions: "BUTTON",
  form: "FORM",
  calendar: "CALENDAR",
  map: "MAP",
  audio: "AUDIO",
  video: "VIDEO",
  "venno-plugin": "PLUGIN",
  card: "CARD",
  memory: "MEMORY",
  recuerdo: "MEMORY",
};

const ALIASES: Record<string, string> = {
  js: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  ts: "typescript",
  py: "python",
  rb: "ruby",
  sh: "bash",
  shell: "bash",
  zsh: "bash",
  ps: "powershell",
  ps1: "powershell",
  pwsh: "powershell",
  cs: "csharp",
  "c#": "csharp",
  "c++": "cpp",
  cc: "cpp",
  hpp: "cpp",
  h: "c",
  kt: "kotlin",
  rs: "rust",
  yml: "yaml",
  htm: "html",
  md: "markdown",
  golang: "go",
  vue: "xml",
  svelte: "xml",
};

const BY_EXTENSION: Record<string, string> = {
  js: "javascript",
  jsx: "jsx",
  ts: "typescript",
  tsx: "tsx",
  py: "python",
  html: "html",
  htm: "html",
  css: "css",
  scss: "scss",
  json: "json",
  java: "java",
  c: "c",
  h: "c",
  cpp: "cpp",
  cs: "csharp",
  php: "php",
  sql: "sql",
  yml: "yaml",
  yaml: "yaml",
  xml: "xml",
  sh: "bash",
  ps1: "powershell",
  go: "go",
  rs: "rust",
  kt: "kotlin",
  swift: "swift",
  rb: "ruby",
  md: "markdown",
  toml: "ini",
  ini: "ini",
  vue: "xml",
  svg: "xml",
};

const PREVIEWABLE = new Set(["html", "css", "javascript", "jsx", "tsx", "xml", "svg"]);

export function languageOf(word: string): string {
  const lower = word.toLowerCase();
  return ALIASES[lower] ?? lower;
}

export function extensionOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function languageOfFile(path: string): string {
  return BY_EXTENSION[extensionOf(path)] ?? "";
}

export function isPreviewable(lang: string): boolean {
  return PREVIEWABLE.has(lang);
}

const LINKED_KINDS: [string[], BlockType][] = [
  [["mp4", "webm", "mov", "m4v"], "VIDEO"],
  [["mp3", "wav", "ogg", "m4a", "aac", "flac", "opus"], "AUDIO"],
  [["pdf"], "PDF"],
  [["doc", "docx", "odt", "rtf", "txt", "md"], "DOCUMENT"],
  [["xls", "xlsx", "ods", "csv", "tsv"], "SPREADSHEET"],
  [["ppt", "pptx", "odp", "key"], "PRESENTATION"],
  [["zip", "rar", "7z", "tar", "gz", "json", "exe", "msi", "apk", "iso"], "FILE"],
];

/** The block a link line becomes, by the ending of its address's path. */
export function linkedKind(url: string): BlockType {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    return "LINK";
  }
  const ext = extensionOf(path);
  for (const [exts, kind] of LINKED_KINDS) if (exts.includes(ext)) return kind;
  return "LINK";
}

export const DOCUMENT_KINDS = new Set<BlockType>(["PDF", "DOCUMENT", "SPREADSHEET", "PRESENTATION", "FILE"]);
