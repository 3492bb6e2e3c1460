// The place of a map block, its OpenStreetMap tile and the address that opens it.
import { asObject, asString } from "../lenientJson";

export const TILE_BASE = "https://tile.openstreetmap.org";
export const MAP_SITE = "https://www.openstreetmap.org";

export function mapPlace(value: unknown) {
  const v = asObject(value);
  const lat = Number(v.lat);
  const lon = Number(v.lon ?? v.lng);
  const hasPoint =
    v.lat !== undefined && Number.isFinite(lat) && Number.isFinite(lon) && Math.abs(lat) <= 85 && Math.abs(lon) <= 180;
  const place = asString(v.query) || asString(v.place) || asString(v.address) || asString(v.label);
  const zoom = Math.min(17, Math.max(2, Math.round(typeof v.zoom === "number" ? v.zoom : 14)));
  return { point: hasPoint ? { lat, lon } : null, place, label: asString(v.label) || place, zoom };
}

export function tileOf(lat: number, lon: number, zoom: number) {
  const n = 2 ** zoom;
  const x = ((lon + 180) / 360) * n;
  const phi = (lat * Math.PI) / 180;
  const y = ((1 - Math.log(Math.tan(phi) + 1 / Math.cos(phi)) / Math.PI) / 2) * n;
  const col = Math.floor(x);
  const row = Math.floor(y);
  return { url: `${TILE_BASE}/${zoom}/${col}/${row}.png`, dx: (x - col) * 256, dy: (y - row) * 256 };
}

export function mapLink(point: { lat: number; lon: number } | null, place: string, zoom: number): string {
  if (point) return `${MAP_SITE}/?mlat=${point.lat}&mlon=${point.lon}#map=${zoom}/${point.lat}/${point.lon}`;
  return `${MAP_SITE}/search?query=${encodeURIComponent(place)}`;
}
