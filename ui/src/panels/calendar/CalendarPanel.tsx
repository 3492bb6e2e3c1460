// A small local calendar: month, week and day views and the selected day's events.
import { useState } from "react";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import {
  dayHeading,
  dayOf,
  eventTime,
  eventsOn,
  makeEvent,
  monthGrid,
  sameDay,
  step,
  timeOfDay,
  viewTitle,
  weekGrid,
  type View,
} from "./calendar";
import { useCalendarEvents } from "./useCalendarEvents";
import "./calendar.css";

const HEADS = ["L", "M", "X", "J", "V", "S", "D"];
const VIEWS: [View, string][] = [
  ["day", "Día"],
  ["week", "Semana"],
  ["month", "Mes"],
];

export default function CalendarPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [cursor, setCursor] = useState(() => dayOf(Date.now()));
  const [selected, setSelected] = useState(() => dayOf(Date.now()));
  const [view, setView] = useState<View>("month");
  const [title, setTitle] = useState("");
  const [time, setTime] = useState("");
  const [badTime, setBadTime] = useState(false);
  const { events, add, remove } = useCalendarEvents();
  const today = dayOf(Date.now());

  const move = (dir: 1 | -1) => {
    const next = step(view, cursor, dir);
    setCursor(next);
    if (view === "day") setSelected(next);
  };

  const choose = (v: View) => {
    setView(v);
    if (v === "day") setCursor(selected);
  };

  const days = view === "month" ? monthGrid(cursor) : view === "week" ? weekGrid(cursor) : [];
  const list = eventsOn(events, selected);

  return (
    <PanelFrame title={label("calendar")} icon="calendar-days" onClose={onClose} bodyClass="cal-body">
      <div className="cal-head">
        <button type="button" className="icon-btn" title="Anterior" aria-label="Anterior" onClick={() => move(-1)}>
          <Icon name="chevron-left" size={16} />
        </button>
        <div className="cal-title">{viewTitle(view, cursor)}</div>
        <button type="button" className="icon-btn" title="Siguiente" aria-label="Siguiente" onClick={() => move(1)}>
          <Icon name="chevron-right" size={16} />
        </button>
        <div className="tabs cal-views" role="tablist">
          {VIEWS.map(([id, text]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={view === id}
              className={"cal-view" + (view === id ? " on" : "")}
              onClick={() => choose(id)}
            >
              {text}
            </button>
          ))}
        </div>
      </div>
      {days.length > 0 ? (
        <div className={"cal-grid " + view}>
          {HEADS.map((h) => (
            <div key={h} className="cal-colhead tiny faint">
              {h}
            </div>
          ))}
          {days.map((d) => {
            const classes = ["cal-day"];
            if (sameDay(d, selected)) classes.push("selected");
            if (view === "month" && d.getMonth() !== cursor.getMonth()) classes.push("other");
            if (sameDay(d, today)) classes.push("today");
            return (
              <button
                key={d.getTime()}
                type="button"
                className={classes.join(" ")}
                data-day={`${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`}
                onClick={() => setSelected(d)}
              >
                {d.getDate()}
                {eventsOn(events, d).length > 0 ? <span className="cal-dot" /> : null}
              </button>
            );
          })}
        </div>
      ) : null}
      <div className="cal-list">
        <div className="small secondary">{dayHeading(selected)}</div>
        {list.length === 0 ? <div className="empty-note cal-empty">Sin eventos</div> : null}
        {list.map((e) => (
          <div key={e.id} className="list-row cal-event">
            <span className="cal-time small">{eventTime(e)}</span>
            <span className="cal-event-title">{e.title}</span>
            <button
              type="button"
              className="icon-btn"
              title={label("delete")}
              aria-label={label("delete")}
              onClick={() => remove(e.id)}
            >
              <Icon name="x" size={14} />
            </button>
          </div>
        ))}
      </div>
      <form
        className="cal-add"
        onSubmit={(ev) => {
          ev.preventDefault();
          if (timeOfDay(time) === "invalid") {
            setBadTime(true);
            return;
          }
          const e = makeEvent(title, selected, time);
          if (!e) return;
          add(e);
          setTitle("");
          setTime("");
        }}
      >
        <input
          className="field cal-grow"
          placeholder="Nuevo evento"
          aria-label="Nuevo evento"
          value={title}
          onChange={(e) => setTitle(e.currentTarget.value)}
        />
        {/* Typed text rather than the engine's time control, which shows a
            made-up time while it holds none: what the field shows is what
            the event gets. */}
        <input
          className="field cal-time-field"
          aria-label="Hora"
          placeholder="hh:mm"
          inputMode="numeric"
          maxLength={5}
          aria-invalid={badTime}
          value={time}
          onChange={(e) => {
            setTime(e.currentTarget.value);
            setBadTime(false);
          }}
        />
        <button type="submit" className="icon-btn" title={label("add")} aria-label={label("add")}>
          <Icon name="plus" size={16} />
        </button>
      </form>
      {badTime ? (
        <div className="small cal-error">Hora no válida: escribe hh:mm, o déjala vacía para todo el día</div>
      ) : null}
    </PanelFrame>
  );
}
