// The file tree of a project block and the choices made from its files.
import type { PreviewSource } from "../previewDocument";
import type { ProjectFileBlock } from "../types";

export interface TreeFolder {
  name: string;
  path: string;
  folders: TreeFolder[];
  files: { name: string; index: number }[];
}

export function buildTree(files: ProjectFileBlock[]): TreeFolder {
  const root: TreeFolder = { name: "", path: "", folders: [], files: [] };
  files.forEach((file, index) => {
    const segments = file.path.replace(/\\/g, "/").split("/").filter(Boolean);
    let folder = root;
    for (const segment of segments.slice(0, -1)) {
      let next = folder.folders.find((f) => f.name === segment);
      if (!next) {
        next = { name: segment, path: folder.path + segment + "/", folders: [], files: [] };
        folder.folders.push(next);
      }
      folder = next;
    }
    folder.files.push({ name: segments[segments.length - 1] ?? file.path, index });
  });
  const sort = (folder: TreeFolder) => {
    folder.folders.sort((a, b) => a.name.localeCompare(b.name));
    folder.files.sort((a, b) => a.name.localeCompare(b.name));
    folder.folders.forEach(sort);
  };
  sort(root);
  return root;
}

/** The archive name: the shared first folder of every path, else "proyecto". */
export function projectName(files: { path: string }[]): string {
  const paths = files.map((f) => f.path.replace(/\\/g, "/"));
  if (!paths.length || !paths[0].includes("/")) return "proyecto";
  const first = paths[0].split("/")[0];
  return first && paths.every((p) => p.split("/")[0] === first) ? first : "proyecto";
}

export function projectPreview(files: ProjectFileBlock[]): PreviewSource | null {
  const css = files.filter((f) => f.lang === "css").map((f) => f.content);
  const component = files.find((f) => f.lang === "jsx" || f.lang === "tsx");
  const html = files.find((f) => f.lang === "html");
  if (component && !html)
    return { css, js: [], component: { code: component.content, lang: component.lang as "jsx" | "tsx" } };
  if (html) return { css, js: files.filter((f) => f.lang === "javascript").map((f) => f.content), html: html.content };
  return null;
}
