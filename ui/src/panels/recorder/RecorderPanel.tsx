// Records the screen, a window or a region, with an optional microphone:
// the choices while idle, the running time with pause, resume and stop while
// a recording exists, and the last file afterwards.
import { useEffect, useReducer, useState } from "react";
import { errorText, listenEvent, type RecorderState } from "../../ipc";
import { compressApi } from "../../ipc/compress";
import { filesApi } from "../../ipc/files";
import { recorderApi, recorderEvents } from "../../ipc/recorder";
import { FileBrowser } from "../../filebrowser";
import { fieldSetter } from "../../lib/record";
import { baseName, lastParts } from "../../paths";
import { useSettings } from "../../store";
import { formatDuration } from "../format";
import { Icon } from "../Icon";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import {
  FPS_CHOICES,
  IDLE,
  INITIAL_CHOICES,
  QUALITIES,
  recChoices,
  recOptions,
  shownElapsed,
  type Format,
  type PlainChoices,
  type Quality,
  type Target,
} from "./logic";
import { RecoveredNotice } from "./RecoveredNotice";
import "./recorder.css";

const TARGETS: readonly { value: Target; label: string }[] = [
  { value: "screen", label: "Pantalla completa" },
  { value: "window", label: "Ventana" },
  { value: "region", label: "Región" },
];
const REGION_FIELDS = ["X", "Y", "Ancho", "Alto"] as const;

export default function RecorderPanel({ onClose }: PanelProps) {
  const [record, setRecord] = useState<{ state: RecorderState; at: number }>({ state: IDLE, at: Date.now() });
  const [choices, choose] = useReducer(recChoices, INITIAL_CHOICES);
  const { target, windowTitle, region, fps, quality, format, mic, outDir } = choices;
  const set = fieldSetter<PlainChoices>(choose);
  const [windows, setWindows] = useState<string[]>([]);
  const [mics, setMics] = useState<string[]>([]);
  const [ffmpeg, setFfmpeg] = useState<boolean | null>(null);
  const [error, setError] = useState("");
  const [lastOutput, setLastOutput] = useState("");
  // Named as the core names it: the videos folder's name depends on the language.
  const [defaultFolder, setDefaultFolder] = useState("");
  const [picking, setPicking] = useState(false);
  // FFmpeg takes a moment to open the screen before the core says it records.
  const [starting, setStarting] = useState(false);
  const [now, setNow] = useState(Date.now());
  const animations = useSettings().settings.animations.level;

  const take = (state: RecorderState) => {
    setRecord({ state, at: Date.now() });
    if (state.output) setLastOutput(state.output);
  };

  useEffect(() => {
    let live = true;
    compressApi.ffmpeg().then(
      (found) => live && setFfmpeg(found),
      () => live && setFfmpeg(false),
    );
    recorderApi.state().then(
      (s) => live && take(s),
      () => {},
    );
    recorderApi.mics().then(
      (m) => live && setMics(m),
      () => {},
    );
    recorderApi.folder().then(
      (f) => live && typeof f === "string" && setDefaultFolder(f),
      () => {},
    );
    const unlisten = listenEvent<RecorderState>(recorderEvents.state, (s) => live && take(s));
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => {
      live = false;
      unlisten();
      clearInterval(timer);
    };
  }, []);

  useEffect(() => {
    if (target !== "window") return;
    let live = true;
    recorderApi.windows().then(
      (titles) => {
        if (!live) return;
        setWindows(titles);
        choose({ type: "windowsListed", titles });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [target]);

  const start = async () => {
    setError("");
    setStarting(true);
    try {
      take(await recorderApi.start(recOptions(choices)));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setStarting(false);
    }
  };
  const pause = () => void recorderApi.pause().then(take, () => {});
  const resume = () => void recorderApi.resume().then(take, () => {});
  const stop = async () => {
    setError("");
    try {
      take(await recorderApi.stop());
    } catch (e) {
      setError(errorText(e));
      // A failed stop may still have ended the recording: show what the core holds now.
      recorderApi.state().then(take, () => {});
    }
  };

  const state = record.state;
  const active = state.status !== "idle";
  const overlay = picking ? (
    <FileBrowser
      title="Carpeta de grabaciones"
      folders
      onPick={(picked) => {
        choose({ type: "folderPicked", picked });
        setPicking(false);
      }}
      onCancel={() => setPicking(false)}
    />
  ) : null;

  if (active) {
    const recording = state.status === "recording";
    return (
      <PanelFrame title="Venno Recorder" icon="video" onClose={onClose} bodyClass="recp-body">
        <div className="recp-live">
          <span className={"recp-dot" + (recording && animations !== "off" ? " pulsing" : "")} />
          <span className="recp-time">{formatDuration(shownElapsed(state, record.at, now))}</span>
        </div>
        <div className="small secondary recp-status">
          {recording ? "Grabando" : "En pausa"} · {state.encoder}
        </div>
        <div className="recp-actions">
          {recording ? (
            <button type="button" className="btn" onClick={pause}>
              <Icon name="pause" size={13} /> Pausar
            </button>
          ) : (
            <button type="button" className="btn" onClick={resume}>
              <Icon name="play" size={13} /> Reanudar
            </button>
          )}
          <button type="button" className="btn danger" onClick={() => void stop()}>
            <Icon name="square" size={13} /> Detener
          </button>
        </div>
        {error ? <div className="small recp-error">{error}</div> : null}
      </PanelFrame>
    );
  }

  return (
    <PanelFrame title="Venno Recorder" icon="video" onClose={onClose} overlay={overlay} bodyClass="recp-body">
      {ffmpeg === false ? <div className="card small recp-warn">La grabadora necesita FFmpeg en el PATH.</div> : null}
      <RecoveredNotice />
      <div className="tabs chip-tabs">
        {TARGETS.map((t) => (
          <button
            key={t.value}
            type="button"
            className={"chip" + (target === t.value ? " on" : "")}
            onClick={() => set("target")(t.value)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {target === "window" ? (
        <select
          className="field recp-wide"
          value={windowTitle}
          onChange={(e) => set("windowTitle")(e.currentTarget.value)}
        >
          {windows.map((w, i) => (
            <option key={i + w} value={w}>
              {w}
            </option>
          ))}
        </select>
      ) : null}
      {target === "region" ? (
        <div className="recp-region">
          {REGION_FIELDS.map((label, i) => (
            <label key={label} className="recp-region-field tiny secondary">
              {label}
              <input
                className="field"
                inputMode="numeric"
                value={String(region[i])}
                onChange={(e) => choose({ type: "regionField", index: i, text: e.currentTarget.value })}
              />
            </label>
          ))}
        </div>
      ) : null}
      <div className="recp-selects">
        <select
          className="field"
          aria-label="FPS"
          value={fps}
          onChange={(e) => set("fps")(Number(e.currentTarget.value))}
        >
          {FPS_CHOICES.map((n) => (
            <option key={n} value={n}>
              {n} FPS
            </option>
          ))}
        </select>
        <select
          className="field"
          aria-label="Calidad"
          value={quality}
          onChange={(e) => set("quality")(e.currentTarget.value as Quality)}
        >
          {QUALITIES.map((q) => (
            <option key={q.value} value={q.value}>
              {q.label}
            </option>
          ))}
        </select>
        <select
          className="field"
          aria-label="Formato"
          value={format}
          onChange={(e) => set("format")(e.currentTarget.value as Format)}
        >
          <option value="mp4">MP4</option>
          <option value="mkv">MKV</option>
        </select>
        <select
          className="field"
          aria-label="Micrófono"
          value={mic}
          onChange={(e) => set("mic")(e.currentTarget.value)}
        >
          <option value="">Sin micrófono</option>
          {mics.map((m, i) => (
            <option key={i + m} value={m}>
              🎤 {m}
            </option>
          ))}
        </select>
      </div>
      <div className="recp-folder">
        <Icon name="folder" size={14} />
        <span className="small secondary recp-folder-name">{outDir || lastParts(defaultFolder, 2)}</span>
        <button type="button" className="chip" onClick={() => setPicking(true)}>
          Carpeta
        </button>
      </div>
      <button
        type="button"
        className="btn primary recp-start"
        disabled={ffmpeg === false || starting}
        aria-busy={starting}
        onClick={() => void start()}
      >
        <span className={"recp-start-dot" + (starting && animations !== "off" ? " pulsing" : "")} />
        {starting ? "Iniciando la grabación…" : "Empezar a grabar"}
      </button>
      {error ? <div className="small recp-error">{error}</div> : null}
      <div className="tiny faint">
        Audio del sistema: no disponible (la grabadora solo toma micrófonos de PulseAudio, no el monitor de la salida).
        El contenido protegido (DRM) se graba en negro.
      </div>
      {lastOutput ? (
        <div className="card recp-last">
          <span className="small">✓ {baseName(lastOutput)}</span>
          <button
            type="button"
            className="icon-btn"
            aria-label="Mostrar en carpeta"
            title="Mostrar en carpeta"
            onClick={() => void filesApi.reveal(lastOutput).catch(() => {})}
          >
            <Icon name="folder-open" size={15} />
          </button>
        </div>
      ) : null}
    </PanelFrame>
  );
}
