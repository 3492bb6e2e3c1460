// Display names and download extensions of code languages.

const NAMES: Record<string, string> = {
  javascript: "JavaScript",
  typescript: "TypeScript",
  python: "Python",
  html: "HTML",
  css: "CSS",
  scss: "SCSS",
  java: "Java",
  c: "C",
  cpp: "C++",
  csharp: "C#",
  php: "PHP",
  sql: "SQL",
  json: "JSON",
  yaml: "YAML",
  xml: "XML",
  bash: "Bash",
  powershell: "PowerShell",
  go: "Go",
  rust: "Rust",
  kotlin: "Kotlin",
  swift: "Swift",
  ruby: "Ruby",
  markdown: "Markdown",
  ini: "INI/TOML",
  svg: "SVG",
  jsx: "React JSX",
  tsx: "React TSX",
};

const EXTENSIONS: Record<string, string> = {
  javascript: "js",
  typescript: "ts",
  jsx: "jsx",
  tsx: "tsx",
  python: "py",
  html: "html",
  css: "css",
  scss: "scss",
  java: "java",
  c: "c",
  cpp: "cpp",
  csharp: "cs",
  php: "php",
  sql: "sql",
  json: "json",
  yaml: "yml",
  xml: "xml",
  bash: "sh",
  powershell: "ps1",
  go: "go",
  rust: "rs",
  kotlin: "kt",
  swift: "swift",
  ruby: "rb",
  markdown: "md",
  svg: "svg",
};

export function languageName(lang: string): string {
  return NAMES[lang] ?? (lang || "Código");
}

export function downloadExtension(lang: string): string {
  return EXTENSIONS[lang] ?? "txt";
}

export function lastSegment(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export const startsWithSvg = (code: string) => /^\s*<svg[\s>]/i.test(code);
