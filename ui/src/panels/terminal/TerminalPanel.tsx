// A small console over the core's terminal: one line at a time, a history,
// completion with a ghost suggestion and a list, confirmation of destructive
// lines, cancelling and a copyable transcript.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { terminalApi } from "../../ipc/terminal";
import type { CompletionItem } from "../../ipc/types";
import { Icon } from "../Icon";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import {
  clearsTranscript,
  emptyHint,
  ghostRest,
  kindIcon,
  kindText,
  LIST_MAX,
  moveHighlight,
  shortCwd,
  suggestionsFit,
  tabStep,
  transcriptText,
  withFailure,
  withResult,
  type Entry,
  type Shell,
} from "./logic";
import { useCompletion } from "./useCompletion";
import { useHistory } from "./useHistory";
import "./TerminalPanel.css";

export default function TerminalPanel({ onClose }: PanelProps) {
  const [shell, setShell] = useState<Shell>("powershell");
  const [line, setLine] = useState("");
  const [cwd, setCwd] = useState("");
  const [entries, setEntries] = useState<Entry[]>([]);
  const [running, setRunning] = useState(false);
  const [confirm, setConfirm] = useState<string | null>(null);
  const history = useHistory();
  const completion = useCompletion(line, shell, history.history);
  const input = useRef<HTMLInputElement>(null);
  const transcript = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    terminalApi.cwd().then(setCwd, () => {});
    terminalApi.warm().catch(() => {});
    input.current?.focus();
  }, []);

  useEffect(() => {
    const t = transcript.current;
    if (t) t.scrollTop = t.scrollHeight;
  }, [entries, running]);

  useEffect(() => {
    if (!running && confirm === null) input.current?.focus();
  }, [running, confirm]);

  useEffect(() => {
    listRef.current?.querySelector(".term-item.on")?.scrollIntoView?.({ block: "nearest" });
  }, [completion.highlight, completion.listOpen]);

  const accept = (item: CompletionItem) => {
    setLine(item.line);
    completion.clear();
    void completion.request(item.line);
  };

  const run = async (text: string, confirmed = false) => {
    completion.closeList();
    const cmd = text.trim();
    if (cmd === "") return;
    if (clearsTranscript(cmd)) {
      setEntries([]);
      setLine("");
      return;
    }
    setRunning(true);
    setLine("");
    completion.clear();
    history.push(cmd);
    try {
      const r = await terminalApi.run(shell, cmd, confirmed);
      if (r.needsConfirm) {
        setConfirm(cmd);
      } else {
        setCwd(r.cwd);
        setEntries((list) => withResult(list, cmd, r));
      }
    } catch (e) {
      setEntries((list) => withFailure(list, cmd, errorText(e), cwd));
    } finally {
      setRunning(false);
    }
  };

  const tab = async (back: boolean) => {
    const { suggestions, listOpen } = completion;
    if (listOpen && suggestions.length > 0) {
      completion.setHighlight(
        moveHighlight(completion.highlight, Math.min(suggestions.length, LIST_MAX), back ? -1 : 1, true),
      );
      return;
    }
    const items = suggestionsFit(line, suggestions) ? suggestions : await completion.request(line);
    const step = tabStep(line, items);
    if (step.kind === "accept") accept(step.item);
    else if (step.kind === "extend") setLine(step.line);
    else if (step.kind === "open") completion.openList();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const { suggestions, listOpen, highlight } = completion;
    const shown = Math.min(suggestions.length, LIST_MAX);
    if (e.key === "Tab") {
      e.preventDefault();
      void tab(e.shiftKey);
      return;
    }
    if (listOpen) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        completion.setHighlight(moveHighlight(highlight, shown, e.key === "ArrowDown" ? 1 : -1, false));
        return;
      }
      if (e.key === "Enter") {
        e.preventDefault();
        const item = suggestions[highlight];
        if (item) accept(item);
        return;
      }
      if (e.key === "Escape") {
        // The list closes; the panel stays.
        e.preventDefault();
        e.stopPropagation();
        completion.closeList();
        return;
      }
    }
    if (e.key === "ArrowRight") {
      const rest = ghostRest(line, suggestions, listOpen);
      const atEnd = e.currentTarget.selectionStart === line.length && e.currentTarget.selectionEnd === line.length;
      if (rest !== "" && atEnd) {
        e.preventDefault();
        accept(suggestions[0]);
      }
      return;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      if (!running) void run(line);
      return;
    }
    if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const next = history.step(e.key === "ArrowUp");
      if (next !== null) setLine(next);
      return;
    }
    if (e.ctrlKey && (e.key === "c" || e.key === "C") && running) {
      e.preventDefault();
      void terminalApi.kill().catch(() => {});
      return;
    }
    if (e.ctrlKey && (e.key === "l" || e.key === "L")) {
      e.preventDefault();
      setEntries([]);
    }
  };

  const copy = () => void clipboardApi.writeText(transcriptText(entries)).catch(() => {});

  const actions = (
    <>
      <div className="tabs chip-tabs term-tabs">
        {(["powershell", "cmd"] as const).map((s) => (
          <button key={s} type="button" className={"chip" + (shell === s ? " on" : "")} onClick={() => setShell(s)}>
            {s === "powershell" ? "PowerShell" : "CMD"}
          </button>
        ))}
      </div>
      <button type="button" className="icon-btn" title="Copiar salida" aria-label="Copiar salida" onClick={copy}>
        <Icon name="copy" size={15} />
      </button>
      <button
        type="button"
        className="icon-btn"
        title="Limpiar (Ctrl+L)"
        aria-label="Limpiar (Ctrl+L)"
        onClick={() => setEntries([])}
      >
        <Icon name="trash-2" size={15} />
      </button>
    </>
  );

  const ghost = ghostRest(line, completion.suggestions, completion.listOpen);
  const shown = completion.suggestions.slice(0, LIST_MAX);

  return (
    <PanelFrame title="Terminal" icon="square-terminal" actions={actions} onClose={onClose} bodyClass="term-body">
      <div className="term-transcript" ref={transcript} onClick={() => input.current?.focus()}>
        {entries.length === 0 && !running ? <div className="term-hint">{emptyHint(shell)}</div> : null}
        {entries.map((e, i) => (
          <div key={i} className="term-entry">
            <div className="term-prompt">
              {shortCwd(e.cwd)} › {e.cmd}
            </div>
            {e.out.trimEnd() !== "" ? <div className="term-out">{e.out.trimEnd()}</div> : null}
            {e.err.trimEnd() !== "" ? <div className="term-err">{e.err.trimEnd()}</div> : null}
            {e.code !== null && e.code !== 0 ? <div className="term-code">código {e.code}</div> : null}
          </div>
        ))}
        {running ? (
          <div className="term-running">
            Ejecutando…{" "}
            <button type="button" className="chip" onClick={() => void terminalApi.kill().catch(() => {})}>
              Detener
            </button>
          </div>
        ) : null}
      </div>
      {confirm !== null ? (
        <div className="term-confirm">
          <div>
            ⚠ Comando potencialmente destructivo:
            <br />
            <code>{confirm}</code>
          </div>
          <div className="term-confirm-buttons">
            <button type="button" className="chip" onClick={() => setConfirm(null)}>
              Cancelar
            </button>
            <button
              type="button"
              className="chip term-run"
              onClick={() => {
                const cmd = confirm;
                setConfirm(null);
                void run(cmd, true);
              }}
            >
              Ejecutar
            </button>
          </div>
        </div>
      ) : (
        <div className="term-input-row">
          {completion.listOpen && shown.length > 0 ? (
            <div className="term-list" ref={listRef} role="listbox">
              {shown.map((s, i) => (
                <div
                  key={i}
                  role="option"
                  aria-selected={i === completion.highlight}
                  className={"term-item" + (i === completion.highlight ? " on" : "")}
                  onMouseDown={(e) => {
                    // Keeps the focus in the field.
                    e.preventDefault();
                    accept(s);
                  }}
                >
                  <Icon name={kindIcon(s.kind)} size={13} />
                  <span className="term-item-label">{s.label}</span>
                  <span className="term-item-kind">{kindText(s.kind, shell)}</span>
                </div>
              ))}
            </div>
          ) : null}
          <span className="term-cwd">{shortCwd(cwd)} ›</span>
          <div className="term-field">
            <div className="term-ghost" aria-hidden>
              <span className="term-ghost-typed">{line}</span>
              {ghost}
            </div>
            <input
              ref={input}
              value={line}
              spellCheck={false}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              aria-label="Comando"
              onChange={(e) => {
                setLine(e.target.value);
                completion.closeList();
              }}
              onKeyDown={onKeyDown}
            />
          </div>
        </div>
      )}
    </PanelFrame>
  );
}
