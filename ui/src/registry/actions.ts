// Saving, copying and the button actions shared by the block views.
import { invoke } from "../ipc";
import { appApi } from "../ipc/app";
import { clipboardApi } from "../ipc/clipboard";
import { filesApi } from "../ipc/files";
import { panelInfo } from "../panels/panel";
import { safeUrl, urlHost } from "./safeUrl";

/** Where the saved files land, as the views name it. */
export const SAVED_FOLDER_TEXT = "Descargas/Venno AI";

/** Saves a generated file into Downloads/"Venno AI", shows it, and answers its path. */
export async function saveGeneratedFile(name: string, data: { text: string } | { base64: string }): Promise<string> {
  const path = await invoke<string>("save_generated", {
    name,
    text: "text" in data ? data.text : null,
    base64: "base64" in data ? data.base64 : null,
  });
  await reveal(path);
  return path;
}

/** Downloads an https address into Downloads/"Venno AI", shows it, and answers its path. */
export async function fetchToDownloads(url: string, name?: string | null): Promise<string> {
  const path = await invoke<string>("fetch_to_downloads", { url, name: name ?? null });
  await reveal(path);
  return path;
}

export async function saveProjectZip(name: string, files: { path: string; content: string }[]): Promise<string> {
  const path = await invoke<string>("save_project_zip", { name, files });
  await reveal(path);
  return path;
}

async function reveal(path: string) {
  try {
    await filesApi.reveal(path);
  } catch {
    // showing the file is a courtesy; the file is saved
  }
}

export function copyText(text: string): Promise<unknown> {
  return clipboardApi.writeText(text);
}

export function openUrl(url: string): Promise<unknown> {
  const safe = safeUrl(url);
  return safe ? appApi.openUrl(safe) : Promise.reject("Enlace no seguro bloqueado");
}

export interface ButtonItem {
  label: string;
  action?: string;
  value?: string;
  style?: string;
}

/** What pressing a button does, decided without doing it. */
export type ActionDecision =
  | { kind: "send"; text: string }
  | { kind: "open"; id: string }
  | { kind: "copy"; text: string; note: string; ms: number }
  | { kind: "confirm"; question: string; url: string }
  | { kind: "note"; note: string };

export function decideBlockAction(item: ButtonItem, panelExists: (id: string) => boolean): ActionDecision {
  const action = item.action ?? "send";
  const value = item.value ?? item.label;
  switch (action) {
    case "send":
      return { kind: "send", text: value };
    case "open":
      return panelExists(value) ? { kind: "open", id: value } : { kind: "note", note: `No existe el panel "${value}"` };
    case "copy":
      return { kind: "copy", text: value, note: "Copiado", ms: 1200 };
    case "url": {
      const url = safeUrl(value);
      return url
        ? { kind: "confirm", question: `¿Abrir ${urlHost(url)} en el navegador?`, url }
        : { kind: "note", note: "Enlace no seguro bloqueado" };
    }
    default:
      return { kind: "note", note: "Acción no permitida" };
  }
}

export const panelExists = (id: string) => panelInfo(id) !== undefined;
