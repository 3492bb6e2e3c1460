// The transfer panel's rules, apart from React so they are tested alone.
import type { TransferState } from "../../ipc";

export const EXPIRY_CHOICES = [5, 15, 30, 60] as const;

export interface TransferProgress {
  dir: "in" | "out";
  name: string;
  bytes: number;
  total: number;
}

export interface ReceivedItem {
  kind: "file" | "text" | "link";
  name: string;
  path: string;
  text: string;
  size: number;
  at: number;
}

export interface TransferClient {
  ip: string;
  device: string;
  lastSeen: number;
}

/** The first expiry offered: the saved setting when it is one of the choices. */
export function initialExpiry(ttlMin: number | undefined): number {
  return (EXPIRY_CHOICES as readonly number[]).includes(ttlMin ?? -1) ? (ttlMin as number) : 15;
}

export function minutesLeft(expiresAt: number, now: number): number {
  return Math.max(0, Math.round((expiresAt - now) / 60000));
}

/** The last part of a path, whichever separator it uses. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/**
 * The QR image as an address an <img> loads: the core's SVG never becomes
 * markup of the page.
 */
export function qrImageSrc(svg: string): string {
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}

/** A transfer in flight: some but not all of a known total moved. */
export function progressShown(p: TransferProgress | null): p is TransferProgress {
  return p !== null && p.total > 0 && p.bytes < p.total;
}

export function progressPercent(p: TransferProgress): number {
  return Math.round((p.bytes / p.total) * 100);
}

export function receivedItems(state: TransferState): ReceivedItem[] {
  return state.received as unknown as ReceivedItem[];
}

export function clientsOf(state: TransferState): TransferClient[] {
  return state.clients as unknown as TransferClient[];
}
