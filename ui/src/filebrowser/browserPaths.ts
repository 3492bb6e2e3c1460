// The picker's view of paths: breadcrumbs, the parent folder and which place
// holds a folder, for paths in either the POSIX or the drive-letter form.
import { dirName, joinPath, pathSeparator, splitPath } from "../paths";

export interface Crumb {
  name: string;
  path: string;
}

const DRIVE = /^[A-Za-z]:$/;

/** One crumb per folder from the root down: "/" or the drive first. */
export function crumbs(folder: string): Crumb[] {
  const sep = pathSeparator(folder);
  const out: Crumb[] = [];
  let at = "";
  if (folder.startsWith("/")) {
    at = "/";
    out.push({ name: "/", path: "/" });
  }
  for (const part of splitPath(folder)) {
    if (at === "" && DRIVE.test(part)) at = part + sep;
    else at = at === "" ? part : joinPath(at, part);
    out.push({ name: part, path: at });
  }
  return out;
}

/** The folder "Subir" goes to: /home → /, C:\Users → C:\; none above a root. */
export function parentFolder(folder: string): string | null {
  const parent = dirName(folder);
  return parent === "" ? null : parent;
}

function withoutTrailing(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  return trimmed === "" ? path.slice(0, 1) : trimmed;
}

/**
 * Whether a place holds the folder shown: a folder place for itself and
 * everything below it, a drive only at its own root.
 */
export function placeHolds(place: { path: string; icon: string }, folder: string): boolean {
  if (folder === "") return false;
  const root = withoutTrailing(place.path);
  const here = withoutTrailing(folder);
  if (place.icon === "drive") return here === root;
  if (here === root) return true;
  const sep = pathSeparator(root);
  return here.startsWith(root.endsWith(sep) ? root : root + sep);
}
