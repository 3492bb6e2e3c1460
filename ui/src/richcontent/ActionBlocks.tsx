// Forms, calendar events, maps, plugin proposals and memory proposals.
// Nothing is added, installed or saved without the user's "Sí".
import { MapPin } from "lucide-react";
import { useState } from "react";
import { errorText, invoke } from "../ipc";
import { useSettings } from "../store";
import { PERMISSION_LABELS } from "../panels/plugins/bridge";
import { copyText, openUrl } from "./actions";
import { CodeLines } from "./CodeLines";
import { Confirm } from "./Confirm";
import { InlineText } from "./InlineText";
import { InvalidBlock, Waiting } from "./InvalidBlock";
import { parseLenientJson } from "./lenientJson";
import { createMemoryNote, resolveVaultRoot } from "../panels/memory/notes";
import type { BlockViewProps } from "./types";

const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const str = (v: unknown) => (typeof v === "string" ? v : "");

// ---- forms -----------------------------------------------------------------------

interface Field {
  key: string;
  label: string;
  type: string;
  options: { label: string; value: string }[];
  min: number;
  max: number;
  step: number;
  initial: string | boolean | number;
  placeholder: string;
  required: boolean;
}

export function readForm(value: unknown): { title: string; submit: string; fields: Field[] } {
  const v = Array.isArray(value) ? { fields: value } : obj(value);
  const raw = Array.isArray(v.fields) ? v.fields.slice(0, 20) : [];
  const fields = raw.map((f, k): Field => {
    const o = obj(f);
    const type = (str(o.type) || "text").toLowerCase();
    const num = (x: unknown, d: number) => (typeof x === "number" && Number.isFinite(x) ? x : d);
    const slider = type === "slider" || type === "range";
    return {
      key: str(o.name) || "f" + k,
      label: str(o.label) || str(o.name) || "f" + k,
      type,
      options: (Array.isArray(o.options) ? o.options : []).map((x) =>
        typeof x === "string"
          ? { label: x, value: x }
          : { label: str(obj(x).label), value: String(obj(x).value ?? obj(x).label ?? "") },
      ),
      min: num(o.min, 0),
      max: num(o.max, 100),
      step: num(o.step, 1),
      initial:
        o.default !== undefined
          ? (o.default as string | number | boolean)
          : type === "checkbox"
            ? false
            : slider
              ? num(o.min, 0)
              : "",
      placeholder: str(o.placeholder),
      required: o.required === true,
    };
  });
  return { title: str(v.title), submit: str(v.submit) || "Enviar", fields };
}

export function formMessage(title: string, fields: Field[], values: Record<string, unknown>): string {
  return [title || "Formulario", ...fields.map((f) => `- ${f.label}: ${String(values[f.key] ?? "")}`)].join("\n");
}

export function FormBlock({ block, actions }: BlockViewProps) {
  const parsed = parseLenientJson(block.content);
  const form = parsed.ok ? readForm(parsed.value) : null;
  const [values, setValues] = useState<Record<string, unknown>>(() =>
    Object.fromEntries((form?.fields ?? []).map((f) => [f.key, f.initial])),
  );
  // "sending" while the chat holds the message for a pending request.
  const [sent, setSent] = useState<"no" | "sending" | "yes">("no");
  if (block.state === "loading") return <Waiting text="Preparando formulario…" />;
  if (!parsed.ok || !form)
    return <InvalidBlock what="el formulario" error={parsed.ok ? "" : parsed.error} raw={block.content} />;
  const set = (key: string, v: unknown) => setValues((s) => ({ ...s, [key]: v }));
  return (
    <form
      className="rich-card rich-card-body rich-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (sent !== "no") return;
        setSent("sending");
        actions.send(formMessage(form.title, form.fields, values)).then(
          (ok) => setSent(ok ? "yes" : "no"),
          () => setSent("no"),
        );
      }}
    >
      {form.title && <div className="rich-card-title">{form.title}</div>}
      {form.fields.map((f) => {
        const value = values[f.key] ?? f.initial;
        const common = { required: f.required, disabled: sent !== "no", "aria-label": f.label };
        let input;
        if (f.type === "select") {
          input = (
            <select {...common} value={String(value)} onChange={(e) => set(f.key, e.currentTarget.value)}>
              <option value="" disabled>
                Elige…
              </option>
              {f.options.map((o, k) => (
                <option key={k} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          );
        } else if (f.type === "slider" || f.type === "range") {
          input = (
            <input
              {...common}
              type="range"
              min={f.min}
              max={f.max}
              step={f.step}
              value={Number(value)}
              onChange={(e) => set(f.key, Number(e.currentTarget.value))}
            />
          );
        } else if (f.type === "checkbox") {
          input = (
            <input
              {...common}
              type="checkbox"
              checked={Boolean(value)}
              onChange={(e) => set(f.key, e.currentTarget.checked)}
            />
          );
        } else if (f.type === "textarea") {
          input = (
            <textarea
              {...common}
              rows={3}
              placeholder={f.placeholder}
              value={String(value)}
              onChange={(e) => set(f.key, e.currentTarget.value)}
            />
          );
        } else {
          const type = ["number", "date", "time", "email", "color"].includes(f.type) ? f.type : "text";
          input = (
            <input
              {...common}
              type={type}
              placeholder={f.placeholder}
              value={String(value)}
              onChange={(e) => set(f.key, e.currentTarget.value)}
            />
          );
        }
        return (
          <label key={f.key} className="rich-field">
            <span>
              {f.label}
              {(f.type === "slider" || f.type === "range") && ` · ${value}`}
            </span>
            {input}
          </label>
        );
      })}
      <button type="submit" className="rich-btn primary" disabled={sent !== "no"}>
        {sent === "yes" ? "Enviado" : form.submit}
      </button>
      <div className="rich-note">Se enviará como mensaje al chat.</div>
    </form>
  );
}

// ---- calendar --------------------------------------------------------------------

export interface CalendarEvent {
  title: string;
  date: string;
  time: string | null;
  allDay: boolean;
  location: string;
  notes: string;
}

export function readEvents(value: unknown): CalendarEvent[] {
  const list = Array.isArray(value)
    ? value
    : Array.isArray(obj(value).events)
      ? (obj(value).events as unknown[])
      : [value];
  return list
    .map(obj)
    .filter((e) => str(e.title) && /^\d{4}-\d{2}-\d{2}$/.test(str(e.date)))
    .map((e) => ({
      title: str(e.title),
      date: str(e.date),
      time: /^\d{2}:\d{2}$/.test(str(e.time)) ? str(e.time) : null,
      allDay: e.allDay === true,
      location: str(e.location),
      notes: str(e.notes),
    }));
}

export function eventStart(e: CalendarEvent): Date {
  const [y, m, d] = e.date.split("-").map(Number);
  const [h, min] = (e.time ?? "00:00").split(":").map(Number);
  return new Date(y, m - 1, d, h, min);
}

/** Appends the events to the calendar panel's local list. */
export function addToCalendar(events: CalendarEvent[], now = Date.now()) {
  let list: unknown[] = [];
  try {
    const stored = JSON.parse(localStorage.getItem("venno.calendar") ?? "[]");
    if (Array.isArray(stored)) list = stored;
  } catch {
    // an unreadable list starts again
  }
  events.forEach((e, k) =>
    list.push({
      id: `ai-${now}-${k}`,
      title: e.title.slice(0, 120),
      start: eventStart(e).getTime(),
      allDay: e.time === null || e.allDay,
    }),
  );
  localStorage.setItem("venno.calendar", JSON.stringify(list));
}

export function CalendarBlock({ block, actions }: BlockViewProps) {
  const [asking, setAsking] = useState<number[] | null>(null);
  const [added, setAdded] = useState<Set<number>>(new Set());
  const [status, setStatus] = useState("");
  if (block.state === "loading") return <Waiting text="Preparando eventos…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el calendario" error={parsed.error} raw={block.content} />;
  const events = readEvents(parsed.value);
  if (!events.length)
    return (
      <InvalidBlock
        what="el calendario"
        error='cada evento necesita "title" y "date" (AAAA-MM-DD)'
        raw={block.content}
      />
    );
  const month = new Intl.DateTimeFormat("es-ES", { month: "short" });
  const weekday = new Intl.DateTimeFormat("es-ES", { weekday: "long" });
  const question =
    asking && asking.length === 1
      ? `¿Añadir "${events[asking[0]].title}" a tu calendario?`
      : `¿Añadir ${asking?.length ?? 0} eventos a tu calendario?`;
  return (
    <div className="rich-card">
      {events.map((e, k) => {
        const start = eventStart(e);
        return (
          <div key={k} className="rich-card-body rich-event">
            <div className="rich-event-date">
              <small>{month.format(start)}</small>
              <strong>{start.getDate()}</strong>
            </div>
            <div className="grow">
              <div className="rich-card-title">{e.title}</div>
              <div className="rich-note">
                {weekday.format(start)}
                {e.time ? ` · ${e.time}` : " · todo el día"}
                {e.location ? ` · ${e.location}` : ""}
              </div>
              {e.notes && <div className="rich-note">{e.notes}</div>}
            </div>
            {added.has(k) ? (
              <span className="rich-note">Añadido</span>
            ) : (
              <button type="button" className="rich-btn" onClick={() => setAsking([k])}>
                Añadir
              </button>
            )}
          </div>
        );
      })}
      <div className="rich-card-foot">
        {events.length > 1 && (
          <button type="button" className="rich-btn" onClick={() => setAsking(events.map((_, k) => k))}>
            Añadir todos
          </button>
        )}
        <button type="button" className="rich-btn" onClick={() => actions.open("calendar")}>
          Ver calendario
        </button>
        {status && (
          <span className="rich-note" role="status">
            {status}
          </span>
        )}
      </div>
      {asking && (
        <Confirm
          question={question}
          onYes={() => {
            setAsking(null);
            try {
              addToCalendar(asking.map((k) => events[k]));
            } catch (e) {
              // Full or unavailable web storage: nothing was added.
              setStatus(errorText(e));
              return;
            }
            setStatus("");
            setAdded((s) => new Set([...s, ...asking]));
          }}
          onNo={() => setAsking(null)}
        />
      )}
    </div>
  );
}

// ---- maps --------------------------------------------------------------------------

export const TILE_BASE = "https://tile.openstreetmap.org";
export const MAP_SITE = "https://www.openstreetmap.org";

export function mapPlace(value: unknown) {
  const v = obj(value);
  const lat = Number(v.lat);
  const lon = Number(v.lon ?? v.lng);
  const hasPoint =
    v.lat !== undefined && Number.isFinite(lat) && Number.isFinite(lon) && Math.abs(lat) <= 85 && Math.abs(lon) <= 180;
  const place = str(v.query) || str(v.place) || str(v.address) || str(v.label);
  const zoom = Math.min(17, Math.max(2, Math.round(typeof v.zoom === "number" ? v.zoom : 14)));
  return { point: hasPoint ? { lat, lon } : null, place, label: str(v.label) || place, zoom };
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

// ---- plugin proposals ---------------------------------------------------------------

export const permissionLabel = (p: string) =>
  Object.prototype.hasOwnProperty.call(PERMISSION_LABELS, p) ? PERMISSION_LABELS[p] : `${p} (no permitido)`;

export function PluginBlock({ block, actions }: BlockViewProps) {
  const [code, setCode] = useState(false);
  const [asking, setAsking] = useState(false);
  const [status, setStatus] = useState("");
  const [installed, setInstalled] = useState(false);
  if (block.state === "loading") return <Waiting text="Creando plugin…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el plugin" error={parsed.error} raw={block.content} />;
  const v = obj(parsed.value);
  const manifest = obj(v.manifest);
  const html = str(v.html);
  if (!str(manifest.id) || !str(manifest.name) || !html)
    return (
      <InvalidBlock what="el plugin" error={'faltan "manifest.id", "manifest.name" o "html"'} raw={block.content} />
    );
  const permissions = Array.isArray(manifest.permissions) ? manifest.permissions.map(String) : [];
  const name = str(manifest.name);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">Plugin</span>
        <button type="button" className="rich-btn" onClick={() => setCode((c) => !c)}>
          Ver código
        </button>
      </div>
      {code ? (
        <CodeLines code={html} lang="html" numbers />
      ) : (
        <div className="rich-card-body">
          <div className="rich-card-title">
            {name}{" "}
            <span className="rich-note">
              v{str(manifest.version) || "1.0.0"} · {str(manifest.id)}
            </span>
          </div>
          {str(manifest.description) && <div>{str(manifest.description)}</div>}
          <div className="rich-note">
            {permissions.length ? permissions.map(permissionLabel).join(" · ") : "Sin permisos"}
          </div>
        </div>
      )}
      <div className="rich-card-foot">
        <button
          type="button"
          className="rich-btn"
          onClick={() => void copyText(JSON.stringify(manifest, null, 2)).catch(() => {})}
        >
          Copiar manifest
        </button>
        {installed ? (
          <button type="button" className="rich-btn primary" onClick={() => actions.open("plugins")}>
            Abrir plugins
          </button>
        ) : (
          <button type="button" className="rich-btn primary" onClick={() => setAsking(true)}>
            Instalar plugin
          </button>
        )}
        {status && <span className="rich-note">{status}</span>}
      </div>
      {asking && (
        <Confirm
          question={`¿Instalar "${name}"? Se ejecutará aislado y solo con los permisos indicados.`}
          onYes={() => {
            setAsking(false);
            invoke("plugin_install", { manifest, html }).then(
              () => {
                setInstalled(true);
                setStatus("Instalado. Ábrelo desde el panel de plugins.");
              },
              (e) => setStatus(errorText(e)),
            );
          }}
          onNo={() => setAsking(false)}
        />
      )}
    </div>
  );
}

// ---- memory proposals ------------------------------------------------------------------

export function MemoryBlock({ block, actions }: BlockViewProps) {
  const { settings } = useSettings();
  const [asking, setAsking] = useState(false);
  const [status, setStatus] = useState("");
  const [saved, setSaved] = useState(false);
  if (block.state === "loading") return <Waiting text="Preparando recuerdo…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el recuerdo" error={parsed.error} raw={block.content} />;
  const v = obj(parsed.value);
  const title = str(v.title);
  const content = str(v.content);
  if (!title || !content)
    return <InvalidBlock what="el recuerdo" error={'necesita "title" y "content"'} raw={block.content} />;
  const links = Array.isArray(v.links) ? v.links.map(String) : [];
  const tags = Array.isArray(v.tags) ? v.tags.map(String) : [];
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">Recuerdo</span>
      </div>
      <div className="rich-card-body">
        <div className="rich-card-title">{title}</div>
        <div>
          <InlineText text={content} />
        </div>
        {(links.length > 0 || tags.length > 0) && (
          <div className="rich-note">{[...links.map((l) => `[[${l}]]`), ...tags.map((t) => `#${t}`)].join(" ")}</div>
        )}
      </div>
      <div className="rich-card-foot">
        {saved ? (
          <button type="button" className="rich-btn primary" onClick={() => actions.open("memory")}>
            Ver memoria
          </button>
        ) : (
          <button type="button" className="rich-btn primary" onClick={() => setAsking(true)}>
            Guardar en memoria
          </button>
        )}
        {status && <span className="rich-note">{status}</span>}
      </div>
      {asking && (
        <Confirm
          question="¿Guardar este recuerdo en tu vault (carpeta Memoria IA)?"
          onYes={() => {
            setAsking(false);
            resolveVaultRoot(settings.memory.vault)
              .then((root) => createMemoryNote(root, { title, content, links, tags }))
              .then(
                (id) => {
                  setSaved(true);
                  setStatus(`Guardado en ${id}`);
                },
                (e) => setStatus(errorText(e)),
              );
          }}
          onNo={() => setAsking(false)}
        />
      )}
    </div>
  );
}
