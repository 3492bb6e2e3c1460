// Paths come from the core in the platform's own form: split on both
// separators, and join with the one the path already uses.

const SEPARATORS = /[\\/]+/;

/** The separator a path uses: its first one, else "\\" for a drive path, else "/". */
export function pathSeparator(path: string): "/" | "\\" {
  const m = /[\\/]/.exec(path);
  if (m) return m[0] as "/" | "\\";
  return /^[A-Za-z]:/.test(path) ? "\\" : "/";
}

/** The non-empty parts of a path. */
export function splitPath(path: string): string[] {
  return path.split(SEPARATORS).filter((part) => part !== "");
}

/** The last part of a path (trailing separators ignored); "" for a root or empty path. */
export function baseName(path: string): string {
  const parts = splitPath(path);
  return parts.length ? parts[parts.length - 1] : "";
}

/** Everything before the last part, without a trailing separator except at a root. */
export function dirName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return "";
  const head = trimmed.slice(0, cut).replace(/[\\/]+$/, "");
  if (head === "") return trimmed[0];
  if (/^[A-Za-z]:$/.test(head)) return head + trimmed[cut];
  return head;
}

/** Joins names onto a folder with the folder's own separator. */
export function joinPath(folder: string, ...names: string[]): string {
  const sep = pathSeparator(folder);
  let out = folder;
  for (const name of names) {
    const part = name.replace(/^[\\/]+/, "");
    if (part === "") continue;
    out = out === "" ? part : out.replace(/[\\/]+$/, "") + sep + part;
  }
  return out;
}

/** The last `count` parts joined with the path's own separator. */
export function lastParts(path: string, count: number): string {
  return splitPath(path).slice(-count).join(pathSeparator(path));
}

/** The list with the new paths added at its end, none twice. */
export function addPaths(current: readonly string[], added: readonly string[]): string[] {
  const out = [...current];
  for (const p of added) if (!out.includes(p)) out.push(p);
  return out;
}

/** The lower-case extension without its dot; "" when the name has none. */
export function extName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}
