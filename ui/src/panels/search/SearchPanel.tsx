// The launcher: one field finds installed applications and the island's own
// panels, works out arithmetic and offers a web search; driven by the keys.
import { AppWindow, Calculator, Globe, Search } from "lucide-react";
import { AnimatePresence, m, useAnimationControls } from "motion/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, type AppEntry } from "../../ipc";
import { appApi } from "../../ipc/app";
import { clipboardApi } from "../../ipc/clipboard";
import { filesApi } from "../../ipc/files";
import { useSettings } from "../../store";
import { Icon } from "../Icon";
import { labelFor } from "../labels";
import { panelCatalog, type PanelProps } from "../panel";
import { buildResults, pushRecent, readRecents, webSearchUrl, type SearchResult } from "./searchLogic";
import "./search.css";

function AppIcon({ id }: { id: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    filesApi.appIcon(id).then(
      (url) => {
        if (live && typeof url === "string" && url !== "") setSrc(url);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [id]);
  return src ? <img src={src} alt="" draggable={false} width={28} height={28} /> : <AppWindow size={20} aria-hidden />;
}

function rowKey(r: SearchResult): string {
  return r.type === "calc" ? "calc" : r.type === "web" ? "web" : `${r.type}:${r.id}`;
}

export default function SearchPanel({ onClose, open }: PanelProps) {
  const { settings } = useSettings();
  const language = settings.language;
  const level = settings.animations.level;
  const [apps, setApps] = useState<AppEntry[] | null>(null);
  const [loadError, setLoadError] = useState("");
  const [recents, setRecents] = useState<string[]>(readRecents);
  const [text, setText] = useState("");
  const [selected, setSelected] = useState(0);
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const wiggle = useAnimationControls();
  const wasEmpty = useRef(true);

  useEffect(() => {
    let live = true;
    filesApi.apps(false).then(
      (list) => {
        if (live) setApps(list);
      },
      (e) => {
        if (live) setLoadError(errorText(e));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const modules = useMemo(
    () => panelCatalog.map((p) => ({ id: p.id, name: labelFor(language, p.label), icon: p.icon })),
    [language],
  );
  const results = useMemo(() => buildResults(text, apps, recents, modules), [text, apps, recents, modules]);

  useEffect(() => {
    setSelected(0);
    const empty = text.trim() === "";
    if (empty !== wasEmpty.current && level !== "off") {
      void wiggle.start({ rotate: [0, -12, 0], scale: [1, 1.15, 1], transition: { duration: 0.35 } });
    }
    wasEmpty.current = empty;
  }, [text, wiggle, level]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${selected}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const activate = async (r: SearchResult | undefined) => {
    if (!r) return;
    setMessage(null);
    try {
      if (r.type === "app") {
        await filesApi.launch(r.id);
        setRecents((list) => pushRecent(list, r.id));
        onClose();
      } else if (r.type === "module") {
        open(r.id);
      } else if (r.type === "calc") {
        await clipboardApi.writeText(r.value);
        setMessage({ text: "Resultado copiado al portapapeles", ok: true });
      } else {
        await appApi.openUrl(webSearchUrl(r.q));
        onClose();
      }
    } catch (e) {
      setMessage({ text: errorText(e), ok: false });
    }
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected((i) => Math.min(i + 1, Math.max(0, results.length - 1)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((i) => Math.max(0, i - 1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      void activate(results[selected]);
    }
  };

  const empty = text.trim() === "";
  const iconOf = (id: string) => modules.find((m) => m.id === id)?.icon ?? "search";

  return (
    <div className="search-panel" onKeyDown={onKeyDown}>
      <m.div
        className="search-field"
        initial={level === "off" ? false : { scale: 0.96, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        transition={{ type: "spring", stiffness: 420, damping: 28 }}
      >
        <m.span animate={wiggle} className="search-glyph">
          <Search size={18} aria-hidden />
        </m.span>
        <input
          autoFocus
          className="search-input"
          placeholder="Buscar apps, módulos, calcular…"
          aria-label="Buscar apps, módulos, calcular…"
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
        />
        <button type="button" className="search-close" aria-label="Cerrar" onClick={onClose}>
          ✕
        </button>
      </m.div>
      <div className="search-list" ref={listRef} role="listbox">
        {apps === null && !loadError ? (
          <div className="search-loading" aria-label="Cargando">
            <span />
            <span />
            <span />
          </div>
        ) : null}
        {apps !== null && empty && results.length > 0 ? <div className="search-heading">Recientes</div> : null}
        {apps !== null && empty && results.length === 0 ? (
          <div className="search-hint">Escribe para buscar entre {apps.length} apps</div>
        ) : null}
        <AnimatePresence initial={level !== "off"}>
          {results.map((r, i) => (
            <m.div
              key={rowKey(r)}
              role="option"
              aria-selected={i === selected}
              data-index={i}
              className={"search-row" + (i === selected ? " on" : "")}
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0, transition: { delay: 0.018 * Math.min(i, 8) } }}
              exit={{ opacity: 0, transition: { duration: 0.08 } }}
              onMouseMove={() => setSelected(i)}
              onClick={() => void activate(r)}
            >
              <span className="search-row-icon">
                {r.type === "app" ? (
                  <AppIcon id={r.id} />
                ) : r.type === "module" ? (
                  <Icon name={iconOf(r.id)} size={18} />
                ) : r.type === "calc" ? (
                  <Calculator size={18} aria-hidden />
                ) : (
                  <Globe size={18} aria-hidden />
                )}
              </span>
              <span className={"search-row-text" + (r.type === "calc" ? " calc" : "")}>
                {r.type === "calc" ? `= ${r.value}` : r.type === "web" ? `Buscar «${r.q}» en la web` : r.name}
              </span>
              <span className="search-tag">
                {r.type === "app"
                  ? "App"
                  : r.type === "module"
                    ? "Venno Island"
                    : r.type === "calc"
                      ? "Enter = copiar"
                      : "Google"}
              </span>
            </m.div>
          ))}
        </AnimatePresence>
        {loadError ? <div className="search-message bad">{loadError}</div> : null}
        {message ? <div className={"search-message " + (message.ok ? "ok" : "bad")}>{message.text}</div> : null}
      </div>
      <div className="search-foot">↑ ↓ para moverte · Enter para abrir · Esc para cerrar</div>
    </div>
  );
}
