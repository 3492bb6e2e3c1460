// Files attached to the next message: one chip each, described by the core's preview.
import { errorText, type AttachmentPreview } from "../../ipc";
import { aiApi } from "../../ipc/ai";
import { baseName } from "../../paths";
import { formatBytes } from "../format";

export interface PendingAttachment {
  path: string;
  name: string;
  info: string;
  kind: "text" | "image" | "pdf" | "meta" | "error";
}

/** Paths taken from one addition. */
export const ATTACH_PER_ADD = 10;
/** The largest file the core reads for a message (its own limit). */
export const ATTACHMENT_MAX_MB = 20;

const count = new Intl.NumberFormat("es-ES");

export function chipOf(path: string, preview: AttachmentPreview): PendingAttachment {
  switch (preview?.type) {
    case "text":
      return {
        path,
        name: preview.name,
        kind: "text",
        info: `Texto · ${count.format(preview.chars ?? 0)} car.` + (preview.truncated ? " (recortado)" : ""),
      };
    case "image":
      return { path, name: preview.name, kind: "image", info: `Imagen · ${formatBytes(preview.bytes ?? 0)}` };
    case "pdf":
      return { path, name: preview.name, kind: "pdf", info: `PDF · ${formatBytes(preview.bytes ?? 0)}` };
    default:
      return { path, name: preview?.name ?? baseName(path), kind: "meta", info: "Metadatos y texto legible" };
  }
}

export const errorChip = (path: string, error: unknown): PendingAttachment => ({
  path,
  name: baseName(path),
  kind: "error",
  info: errorText(error),
});

/** Chips for the first paths of an addition, each from its preview or its failure. */
export function previewChips(paths: readonly string[]): Promise<PendingAttachment[]> {
  return Promise.all(
    paths.slice(0, ATTACH_PER_ADD).map((path) =>
      aiApi
        .attachmentPreview(path)
        .then((preview) => chipOf(path, preview))
        .catch((e) => errorChip(path, e)),
    ),
  );
}

/** The row with the new chips appended, leaving out paths it already holds. */
export function withChips(row: readonly PendingAttachment[], added: readonly PendingAttachment[]): PendingAttachment[] {
  const seen = new Set(row.map((c) => c.path));
  const out = [...row];
  for (const chip of added) {
    if (seen.has(chip.path)) continue;
    seen.add(chip.path);
    out.push(chip);
  }
  return out;
}

export const sendablePaths = (chips: readonly PendingAttachment[]) =>
  chips.filter((c) => c.kind !== "error").map((c) => c.path);
