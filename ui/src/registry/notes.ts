// Notes-vault operations shared by the chat, the memory proposals of replies
// and the notes panel: resolving the vault, naming and writing memory notes,
// and the memory summary for the chat.
import { invoke } from "../ipc";

export const MEMORY_FOLDER = "Memoria IA";

export interface NoteInfo {
  id: string;
  title: string;
  folder: string;
  links: string[];
  tags: string[];
  size: number;
  mtime: number;
  excerpt: string;
}

export const memoryScan = (root: string) => invoke<NoteInfo[]>("memory_scan", { root });
export const memoryRead = (root: string, id: string) => invoke<string>("memory_read", { root, id });
export const memoryWrite = (root: string, id: string, content: string) =>
  invoke<string>("memory_write", { root, id, content });
export const memoryDelete = (root: string, id: string) => invoke<null>("memory_delete", { root, id });
export const vaultInit = (root: string) => invoke<unknown>("vault_init", { root });
export const obsidianOpen = (root: string, id: string | null) => invoke<null>("obsidian_open", { root, id });

let defaultVault: Promise<string> | undefined;

/** The vault setting when given; else the core's default, asked once per page. */
export function resolveVaultRoot(vaultSetting: string): Promise<string> {
  const configured = vaultSetting.trim();
  if (configured) return Promise.resolve(configured);
  defaultVault ??= invoke<string>("vault_default");
  return defaultVault;
}

function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export function memoryNoteId(title: string, now = new Date()): string {
  let name = title
    .replace(/[\\/:*?"<>|#^[\]]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  name = [...name].slice(0, 80).join("");
  if (!name) name = "Recuerdo " + utcDate(now);
  return `${MEMORY_FOLDER}/${name}.md`;
}

export interface MemoryProposal {
  title: string;
  content: string;
  links?: string[];
  tags?: string[];
}

export function memoryNoteText(note: MemoryProposal, now = new Date()): string {
  const related = [...new Set([MEMORY_FOLDER, ...(note.links ?? [])])]
    .map((l) => `[[${l.replace(/[[\]]/g, "")}]]`)
    .join(" · ");
  const tags = [...new Set(["memoria", ...(note.tags ?? [])])]
    .map((t) => "#" + t.replace(/[^\p{L}\p{N}_/-]/gu, ""))
    .join(" ");
  const created = now.toISOString().slice(0, 16).replace("T", " ");
  return (
    [
      "---",
      "tipo: recuerdo",
      "creado: " + created,
      "fuente: Venno AI",
      "---",
      "# " + note.title,
      "",
      note.content.trim(),
      "",
      "Relacionado: " + related,
      tags,
    ].join("\n") + "\n"
  );
}

/** "Memoria IA/Idea.md", 2 -> "Memoria IA/Idea (2).md". */
export function numberedNoteId(id: string, counter: number): string {
  return counter < 2 ? id : `${id.slice(0, -3)} (${counter}).md`;
}

const MAX_NOTE_NAMES = 999;

// Whether something answers at the id: only "no such file" means the name is
// free. The search is bounded: a vault that fails every read must not keep
// the page asking forever.
async function noteTaken(root: string, id: string): Promise<boolean> {
  try {
    await memoryRead(root, id);
    return true;
  } catch (e) {
    return !/\(os error 2\)$/.test(String(e));
  }
}

/** Saves a new memory note under a free name ("Título (2).md" when taken) and answers its id. */
export async function createMemoryNote(root: string, note: MemoryProposal, now = new Date()): Promise<string> {
  const base = memoryNoteId(note.title, now);
  try {
    await vaultInit(root);
  } catch {
    // the write below reports what matters
  }
  let id = base;
  for (let counter = 2; await noteTaken(root, id); counter++) {
    if (counter > MAX_NOTE_NAMES) throw `No hay un nombre libre para la nota: ${base}`;
    id = numberedNoteId(base, counter);
  }
  return memoryWrite(root, id, memoryNoteText(note, now));
}

export function isMemoryNote(note: NoteInfo): boolean {
  const inFolder = note.folder === MEMORY_FOLDER || note.folder.startsWith(MEMORY_FOLDER + "/");
  return inFolder && note.title !== MEMORY_FOLDER;
}

export const MAX_SUMMARY_CHARS = 6000;
const SUMMARY_HEAD = "\n## Tu memoria (notas del vault, guardadas por el usuario o con su permiso)\n";

export async function memorySummary(root: string): Promise<string> {
  let notes: NoteInfo[];
  try {
    notes = await memoryScan(root);
  } catch {
    return "";
  }
  const memory = notes.filter(isMemoryNote).sort((a, b) => b.mtime - a.mtime);
  let lines = "";
  for (const note of memory) {
    const excerpt = note.excerpt.split("Relacionado:")[0].trim();
    let line = `- ${note.title}: ${excerpt}`;
    if (note.links.length) line += ` (enlaces: ${note.links.slice(0, 5).join(", ")})`;
    line += "\n";
    if (SUMMARY_HEAD.length + lines.length + line.length > MAX_SUMMARY_CHARS) break;
    lines += line;
  }
  if (!lines) return "";
  return SUMMARY_HEAD + lines;
}
