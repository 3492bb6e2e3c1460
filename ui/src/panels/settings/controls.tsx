// The settings panel's own controls: rows, segmented choices, the picker and
// the list editor. Their decisions live in logic.ts.
import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { AnimatePresence, m } from "motion/react";
import { Icon } from "../Icon";
import {
  addToList,
  appSuggestions,
  filterOptions,
  pickerLabel,
  pickerPlacement,
  type PickerOption,
  type PopupPlace,
} from "./logic";

export function Row({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="set-row">
      <div className="set-row-text">
        <div className="set-row-label">{label}</div>
        {hint ? <div className="set-row-hint">{hint}</div> : null}
      </div>
      <div className="set-row-control">{children}</div>
    </div>
  );
}

export function Heading({ children }: { children: ReactNode }) {
  return <div className="set-heading">{children}</div>;
}

export function Segmented<T extends string>({
  value,
  options,
  onChange,
}: {
  value: T;
  options: readonly (readonly [T, string])[];
  onChange(value: T): void;
}) {
  return (
    <div className="set-seg" role="tablist">
      {options.map(([v, label]) => (
        <button
          key={v}
          type="button"
          role="tab"
          aria-selected={v === value}
          className={"set-seg-btn" + (v === value ? " on" : "")}
          onClick={() => onChange(v)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

export interface PickerProps {
  value: string;
  options: readonly PickerOption[];
  onChange(value: string): void;
  placeholder?: string;
  width?: number;
  searchable?: boolean;
  allowCustom?: boolean;
  /** Never shows the chosen value on the button (a picker that only adds). */
  showValue?: boolean;
  label?: string;
}

function containerBox(el: HTMLElement): DOMRect {
  const c = el.closest(".panel-frame") ?? el.closest(".island") ?? document.documentElement;
  return c.getBoundingClientRect();
}

export function Picker({
  value,
  options,
  onChange,
  placeholder = "Elegir…",
  width = 220,
  searchable = true,
  allowCustom = false,
  showValue = true,
  label,
}: PickerProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [place, setPlace] = useState<PopupPlace | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const shown = filterOptions(options, searchable ? query : "");
  const text = showValue ? pickerLabel(options, value) : null;

  const close = () => {
    setOpen(false);
    setQuery("");
  };
  const choose = (v: string) => {
    onChange(v);
    close();
  };

  const measure = useEffectEvent(() => {
    if (!button.current) return;
    const b = button.current.getBoundingClientRect();
    const c = containerBox(button.current);
    setPlace(pickerPlacement(b, c, searchable, shown.length));
  });

  useLayoutEffect(() => {
    if (open) measure();
  }, [open, shown.length]);

  useEffect(() => {
    if (!open) return;
    const body = button.current?.closest(".set-body");
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (button.current?.contains(t) || popup.current?.contains(t)) return;
      close();
    };
    body?.addEventListener("scroll", measure);
    window.addEventListener("resize", measure);
    document.addEventListener("mousedown", onDown);
    return () => {
      body?.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
      document.removeEventListener("mousedown", onDown);
    };
  }, [open]);

  useEffect(() => setHighlight(0), [query]);
  useEffect(() => {
    popup.current?.querySelector(".set-pick-opt.hl")?.scrollIntoView?.({ block: "nearest" });
  }, [highlight]);

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setHighlight((h) => Math.min(shown.length - 1, h + 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHighlight((h) => Math.max(0, h - 1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const hit = shown[highlight];
      if (hit) choose(hit.value);
      else if (allowCustom && query.trim()) choose(query.trim());
    } else if (e.key === "Escape") {
      // Closes the popup only, not the panel.
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation?.();
      close();
    }
  };

  const popupStyle = place
    ? place.up
      ? { left: place.left, width: place.width, bottom: window.innerHeight - place.edge, maxHeight: place.maxHeight }
      : { left: place.left, width: place.width, top: place.edge, maxHeight: place.maxHeight }
    : { display: "none" };

  return (
    <>
      <button
        ref={button}
        type="button"
        className="set-pick-btn"
        style={{ width }}
        aria-label={label}
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <span className={text === null ? "faint" : ""}>{text ?? placeholder}</span>
        <span className={"set-pick-chev" + (open ? " open" : "")}>
          <Icon name="chevron-down" size={14} />
        </span>
      </button>
      {createPortal(
        <AnimatePresence>
          {open ? (
            <m.div
              ref={popup}
              className="set-pick-pop"
              role="listbox"
              style={{ position: "fixed", ...popupStyle }}
              initial={{ opacity: 0, y: place?.up ? 6 : -6, scale: 0.97 }}
              animate={{ opacity: 1, y: 0, scale: 1 }}
              exit={{ opacity: 0, transition: { duration: 0.1 } }}
              transition={{ type: "spring", stiffness: 520, damping: 34 }}
              onWheel={(e) => e.stopPropagation()}
              onKeyDown={searchable ? undefined : onKey}
            >
              {searchable ? (
                <input
                  className="set-pick-search"
                  autoFocus
                  value={query}
                  placeholder={allowCustom ? "Buscar o escribir…" : "Buscar…"}
                  onChange={(e) => setQuery(e.currentTarget.value)}
                  onKeyDown={onKey}
                />
              ) : null}
              <div className="set-pick-list">
                {shown.length === 0 ? (
                  <div className="set-pick-empty">
                    {allowCustom && query ? `Enter para usar «${query}»` : "Sin resultados"}
                  </div>
                ) : (
                  shown.map((o, i) => (
                    <div
                      key={o.value}
                      role="option"
                      aria-selected={o.value === value}
                      className={"set-pick-opt" + (i === highlight ? " hl" : "")}
                      onMouseEnter={() => setHighlight(i)}
                      onMouseDown={(e) => e.preventDefault()}
                      onClick={() => choose(o.value)}
                    >
                      <span>
                        {o.label ?? o.value}
                        {o.hint ? <span className="set-pick-hint"> · {o.hint}</span> : null}
                      </span>
                      {o.value === value && showValue ? <Icon name="check" size={14} className="accent" /> : null}
                    </div>
                  ))
                )}
              </div>
            </m.div>
          ) : null}
        </AnimatePresence>,
        document.body,
      )}
    </>
  );
}

export function ListEditor({
  list,
  onChange,
  placeholder,
}: {
  list: readonly string[];
  onChange(list: string[]): void;
  placeholder: string;
}) {
  const [text, setText] = useState("");
  const id = useRef("apps-" + Math.random().toString(36).slice(2)).current;
  const submit = () => {
    const next = addToList(list, text);
    if (next.length !== list.length) onChange(next);
    setText("");
  };
  return (
    <div className="set-list">
      <div className="set-chips">
        {list.length === 0 ? <span className="faint small">Ninguna</span> : null}
        {list.map((item) => (
          <span key={item} className="chip set-chip">
            {item}
            <button
              type="button"
              className="set-chip-x"
              aria-label={"Quitar " + item}
              onClick={() => onChange(list.filter((x) => x !== item))}
            >
              <Icon name="x" size={11} />
            </button>
          </span>
        ))}
      </div>
      <form
        className="set-list-add"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <input
          className="field"
          list={id}
          value={text}
          placeholder={placeholder}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <datalist id={id}>
          {appSuggestions.map((s) => (
            <option key={s} value={s} />
          ))}
        </datalist>
        <button type="submit" className="btn">
          Añadir
        </button>
      </form>
    </div>
  );
}
