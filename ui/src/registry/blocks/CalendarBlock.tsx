// Events a reply proposes; nothing is added to the calendar without the user's "Sí".
import { useState } from "react";
import { errorText } from "../../ipc";
import { Confirm } from "../Confirm";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";
import { addToCalendar, eventStart, readEvents } from "./calendarEvents";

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
