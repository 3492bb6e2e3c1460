// A place on one OpenStreetMap tile, with its coordinates and a link to the full map.
import { MapPin } from "lucide-react";
import { copyText, openUrl } from "../actions";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";
import { mapLink, mapPlace, tileOf } from "./mapPlace";

export function MapBlock({ block }: BlockViewProps) {
  if (block.state === "loading") return <Waiting text="Preparando mapa…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el mapa" error={parsed.error} raw={block.content} />;
  const { point, place, label, zoom } = mapPlace(parsed.value);
  if (!point && !place)
    return <InvalidBlock what="el mapa" error={'indica "lat" y "lon" o un "place"'} raw={block.content} />;
  const tile = point ? tileOf(point.lat, point.lon, zoom) : null;
  return (
    <div className="rich-card">
      {tile && (
        <div className="rich-map">
          <img
            src={tile.url}
            alt=""
            referrerPolicy="no-referrer"
            style={{ left: `calc(50% - ${tile.dx}px)`, top: `calc(50% - ${tile.dy}px)` }}
          />
          <MapPin className="rich-map-pin" size={22} aria-hidden />
          <span className="rich-map-attribution">© OpenStreetMap</span>
        </div>
      )}
      <div className="rich-card-foot">
        <span className="grow">{label}</span>
        {point && (
          <>
            <span>
              {point.lat.toFixed(4)}, {point.lon.toFixed(4)}
            </span>
            <button
              type="button"
              className="rich-btn"
              onClick={() => void copyText(`${point.lat}, ${point.lon}`).catch(() => {})}
            >
              Copiar
            </button>
          </>
        )}
        <button
          type="button"
          className="rich-btn"
          onClick={() => void openUrl(mapLink(point, place, zoom)).catch(() => {})}
        >
          Abrir en mapa
        </button>
      </div>
    </div>
  );
}
