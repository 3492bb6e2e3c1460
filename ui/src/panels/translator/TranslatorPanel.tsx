// Translates a text through the core, with MyMemory or the configured AI
// provider; detects, swaps, translates the newest copied text and keeps an
// optional local history.
import { ArrowLeftRight, Check, Copy, History, LoaderCircle } from "lucide-react";
import { useEffect, useReducer, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../ipc";
import { aiApi } from "../../ipc/ai";
import { clipboardApi } from "../../ipc/clipboard";
import { fieldSetter } from "../../lib/record";
import { useSettings } from "../../store";
import { Toggle } from "../controls";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { useLabels } from "../labels";
import {
  HISTORY_KEY,
  HISTORY_ON_KEY,
  LANGUAGES,
  footnote,
  initialTranslation,
  languageName,
  newestText,
  readHistory,
  translateRequest,
  translation,
  withEntry,
  type HistoryEntry,
  type Provider,
  type TranslationFields,
} from "./translator";
import "./translator.css";

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export default function TranslatorPanel({ onClose }: PanelProps) {
  const { settings } = useSettings();
  const label = useLabels();
  const [current, change] = useReducer(translation, settings, initialTranslation);
  const { text, provider, result, turns } = current;
  const set = fieldSetter<TranslationFields>(change);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [keep, setKeep] = useState(() => stored(HISTORY_ON_KEY) === "1");
  const [history, setHistory] = useState<HistoryEntry[]>(() => readHistory(stored(HISTORY_KEY)));
  const [showHistory, setShowHistory] = useState(false);
  const [copied, setCopied] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const noAi = settings.ai.provider === "none";

  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1200);
    return () => clearTimeout(t);
  }, [copied]);

  const translate = async (source = text) => {
    if (source.trim() === "" || busy) return;
    setBusy(true);
    setError("");
    try {
      const answer = await aiApi.translate(translateRequest(source, current, provider, settings));
      change({ type: "translated", result: answer });
      if (keep) {
        const next = withEntry(history, source, answer.text);
        setHistory(next);
        try {
          localStorage.setItem(HISTORY_KEY, JSON.stringify(next));
        } catch (e) {
          setError(errorText(e));
        }
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const translateCopied = async () => {
    let copiedText: string | null;
    try {
      copiedText = newestText(await clipboardApi.list(""));
    } catch {
      return;
    }
    if (copiedText === null) return;
    set("text")(copiedText);
    await translate(copiedText);
  };

  const switchHistory = (on: boolean) => {
    setKeep(on);
    try {
      localStorage.setItem(HISTORY_ON_KEY, on ? "1" : "0");
      if (!on) {
        setHistory([]);
        localStorage.removeItem(HISTORY_KEY);
      }
    } catch (e) {
      setError(errorText(e));
    }
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && e.ctrlKey) {
      e.preventDefault();
      void translate();
    }
  };

  const head = (
    <button
      type="button"
      className={"icon-btn" + (showHistory ? " on" : "")}
      title="Historial"
      aria-label="Historial"
      aria-pressed={showHistory}
      onClick={() => setShowHistory((v) => !v)}
    >
      <History size={15} />
    </button>
  );

  if (showHistory) {
    return (
      <PanelFrame title={label("translator")} icon="languages" actions={head} onClose={onClose}>
        <div className="tr-keep">
          <span>Guardar historial (local)</span>
          <Toggle on={keep} onChange={switchHistory} label="Guardar historial (local)" />
        </div>
        {history.length === 0 ? (
          <div className="empty-note">Sin historial</div>
        ) : (
          <div className="tr-history">
            {history.map((h, i) => (
              <button
                key={i}
                type="button"
                className="list-row tr-history-row"
                onClick={() => {
                  change({ type: "recalled", entry: h });
                  setShowHistory(false);
                }}
              >
                <span className="tr-history-a">{h.a}</span>
                <span className="tr-history-b">{h.b}</span>
              </button>
            ))}
          </div>
        )}
      </PanelFrame>
    );
  }

  return (
    <PanelFrame title={label("translator")} icon="languages" actions={head} onClose={onClose}>
      <div className="tr-langs">
        <select
          className="field"
          aria-label="Idioma de origen"
          value={current.from}
          onChange={(e) => set("from")(e.currentTarget.value)}
        >
          <option value="auto">Detectar idioma</option>
          {LANGUAGES.map(([code, name]) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="icon-btn tr-swap"
          title="Intercambiar"
          aria-label="Intercambiar"
          onClick={() => change({ type: "swap" })}
        >
          <ArrowLeftRight size={16} style={{ transform: `rotate(${turns * 180}deg)` }} />
        </button>
        <select
          className="field"
          aria-label="Idioma de destino"
          value={current.to}
          onChange={(e) => set("to")(e.currentTarget.value)}
        >
          {LANGUAGES.map(([code, name]) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </select>
      </div>
      <textarea
        ref={field}
        className="field tr-text"
        rows={3}
        value={text}
        placeholder="Escribe o pega un texto… (Ctrl+Enter para traducir)"
        onChange={(e) => set("text")(e.currentTarget.value)}
        onKeyDown={onKey}
      />
      <div className="tr-actions">
        <button type="button" className="btn primary tr-go" disabled={busy} onClick={() => void translate()}>
          {busy ? <LoaderCircle size={14} className="tr-spin" /> : null}
          Traducir
        </button>
        <button type="button" className="chip" onClick={() => void translateCopied()}>
          Traducir lo copiado
        </button>
        <select
          className="field tr-provider"
          aria-label="Proveedor"
          value={provider}
          onChange={(e) => set("provider")(e.currentTarget.value as Provider)}
        >
          <option value="mymemory">MyMemory (gratis)</option>
          <option value="ai" disabled={noAi}>
            {noAi ? "Venno AI (sin configurar)" : "Venno AI"}
          </option>
        </select>
      </div>
      {result ? (
        <div className="card tr-result">
          {current.from === "auto" && result.detected ? (
            <div className="tiny faint">Detectado: {languageName(result.detected)}</div>
          ) : null}
          <div className="tr-translation">{result.text}</div>
          <div className="tr-result-foot">
            <span className="tiny faint">{result.provider}</span>
            <button
              type="button"
              className="chip"
              onClick={() =>
                clipboardApi.writeText(result.text).then(
                  () => setCopied(true),
                  (e) => setError(errorText(e)),
                )
              }
            >
              {copied ? <Check size={12} /> : <Copy size={12} />} {label("copy")}
            </button>
          </div>
        </div>
      ) : null}
      {error ? <div className="tr-error">{error}</div> : null}
      <div className="tiny faint tr-foot">{footnote(provider, settings.ai.provider)}</div>
    </PanelFrame>
  );
}
