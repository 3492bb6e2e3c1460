// The plugin bridge: the one way a plugin's page talks to the island. A
// plugin posts {venno: 1, id, method, params} to its parent; the panel
// answers {venno: 1, id, result} or {venno: 1, id, error}. Every method needs
// a permission the plugin's manifest declares.
import type { PluginManifest } from "../../ipc";
import type { NotifyInput } from "../../island/notifications";

export const PERMISSION_LABELS: Readonly<Record<string, string>> = {
  "media.read": "Ver la música",
  notify: "Enviar notificaciones",
  storage: "Guardar sus datos",
  "clipboard.write": "Escribir en el portapapeles",
};

const METHOD_PERMISSION: Readonly<Record<string, string>> = {
  "media.get": "media.read",
  notify: "notify",
  "storage.get": "storage",
  "storage.set": "storage",
  "clipboard.write": "clipboard.write",
};

export const STORAGE_PREFIX = "venno.plugin.";
export const STORAGE_LIMIT = 100_000;
export const UNKNOWN_METHOD = "Método desconocido";
export const DENIED = "Permiso denegado: ";
export const STORAGE_FULL = "Límite de almacenamiento (100 KB)";
const TITLE_MAX = 80;
const BODY_MAX = 200;
const CLIPBOARD_MAX = 100_000;

const own = (o: object, key: string) => Object.prototype.hasOwnProperty.call(o, key);

/** A permission's label; an unknown one shows its own id. */
export function permissionLabel(permission: string): string {
  return own(PERMISSION_LABELS, permission) ? PERMISSION_LABELS[permission] : permission;
}

export function permissionsText(permissions: readonly string[]): string {
  return permissions.length ? permissions.map(permissionLabel).join(" · ") : "Sin permisos";
}

export interface MediaPush {
  title: string;
  artist: string;
  album: string;
  playing: boolean;
}

/** What a request may reach: the plugin as listed by the core, and the island's services. */
export interface BridgeContext {
  plugin: Pick<PluginManifest, "id" | "name" | "permissions">;
  storage: Pick<Storage, "getItem" | "setItem">;
  media(): MediaPush;
  notify(input: NotifyInput): unknown;
  clipboardWrite(text: string): Promise<unknown>;
}

export interface BridgeReply {
  venno: 1;
  id: unknown;
  result?: unknown;
  error?: string;
}

interface BridgeRequest {
  id: unknown;
  method: string;
  params: Record<string, unknown>;
}

function asRequest(data: unknown): BridgeRequest | null {
  if (typeof data !== "object" || data === null) return null;
  const m = data as Record<string, unknown>;
  if (m.venno !== 1 || typeof m.method !== "string" || m.method === "") return null;
  const params = typeof m.params === "object" && m.params !== null ? (m.params as Record<string, unknown>) : {};
  return { id: m.id, method: m.method, params };
}

/** The first `max` characters, never splitting a character in two. */
function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  return Array.from(text).slice(0, max).join("");
}

const textOr = (value: unknown, fallback: string) => (value === undefined || value === null ? fallback : String(value));

function readObject(ctx: BridgeContext): Record<string, unknown> {
  const raw = ctx.storage.getItem(STORAGE_PREFIX + ctx.plugin.id);
  if (raw === null) return {};
  const value: unknown = JSON.parse(raw);
  if (typeof value !== "object" || value === null || Array.isArray(value))
    throw new Error("Los datos guardados del plugin no son un objeto");
  return value as Record<string, unknown>;
}

async function run(ctx: BridgeContext, method: string, params: Record<string, unknown>): Promise<unknown> {
  switch (method) {
    case "media.get":
      return ctx.media();
    case "notify":
      ctx.notify({
        app: ctx.plugin.name,
        title: cut(textOr(params.title, ctx.plugin.name), TITLE_MAX),
        body: cut(textOr(params.body, ""), BODY_MAX),
        priority: 1,
      });
      return true;
    case "storage.get": {
      const data = readObject(ctx);
      const key = String(params.key);
      return own(data, key) ? data[key] : undefined;
    }
    case "storage.set": {
      const data = readObject(ctx);
      // A plain assignment of "__proto__" would change the object's prototype
      // instead of storing a key.
      Object.defineProperty(data, String(params.key), {
        value: params.value,
        enumerable: true,
        writable: true,
        configurable: true,
      });
      const text = JSON.stringify(data);
      if (text.length > STORAGE_LIMIT) throw new Error(STORAGE_FULL);
      ctx.storage.setItem(STORAGE_PREFIX + ctx.plugin.id, text);
      return true;
    }
    case "clipboard.write":
      await ctx.clipboardWrite(cut(textOr(params.text, ""), CLIPBOARD_MAX));
      return true;
  }
  throw new Error(UNKNOWN_METHOD);
}

function failure(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/**
 * Answers one message from the plugin's page, or null for anything that is
 * not a bridge request (ignored without an answer). The caller has already
 * checked that the message came from that page.
 */
export function handleBridgeRequest(ctx: BridgeContext, data: unknown): Promise<BridgeReply> | null {
  const request = asRequest(data);
  if (!request) return null;
  const { id, method, params } = request;
  if (!own(METHOD_PERMISSION, method)) return Promise.resolve({ venno: 1, id, error: UNKNOWN_METHOD });
  const needed = METHOD_PERMISSION[method];
  if (!ctx.plugin.permissions.includes(needed)) return Promise.resolve({ venno: 1, id, error: DENIED + needed });
  return run(ctx, method, params).then(
    (result): BridgeReply => ({ venno: 1, id, result }),
    (e): BridgeReply => ({ venno: 1, id, error: failure(e) }),
  );
}

/** The push a plugin with "media.read" gets on every media change. */
export function mediaPush(data: MediaPush): { venno: 1; event: "media"; data: MediaPush } {
  return { venno: 1, event: "media", data };
}

/** What the frame's page starts with: the island's dark base. */
export const PAGE_HEAD =
  '<!doctype html><meta charset="utf-8"><style>:root{color-scheme:dark}body{margin:0;color:#f5f5f7;' +
  "font-family:'Segoe UI Variable Text','Segoe UI',sans-serif}</style>";

/** The plugin's page as the frame loads it: the island's dark base first. */
export function wrapPluginHtml(html: string): string {
  return PAGE_HEAD + html;
}

const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** What the frame shows in place of a page that could not be read. */
export function pluginErrorPage(error: string): string {
  return '<p style="color:#f87171;font-family:sans-serif">' + escapeHtml(error) + "</p>";
}
