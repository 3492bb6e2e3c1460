// Packs files and folders into a ZIP archive, or makes smaller copies of
// images, videos and audio for a purpose, with progress and a size card per
// result.
import { useEffect, useReducer, useState } from "react";
import { errorText, listenEvent, type CompressProgress } from "../../ipc";
import { compressApi, compressEvents } from "../../ipc/compress";
import { filesApi } from "../../ipc/files";
import { FileBrowser } from "../../filebrowser";
import { fieldSetter } from "../../lib/record";
import { panelDropHandlers } from "../../island/shellStores";
import { baseName } from "../../paths";
import { transferQueue } from "../shelf";
import { Slider } from "../controls";
import { formatBytes } from "../format";
import { Icon } from "../Icon";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import {
  changeText,
  compressJob,
  failedCard,
  initialJob,
  FORMATS,
  MAX_SIZES,
  maxSizeLabel,
  mediaRequest,
  PROFILES,
  progressPercent,
  resultCard,
  type JobOptions,
  type ResultCard,
} from "./logic";
import "./compressor.css";

type Picker = "files" | "folder" | null;

function ResultRow({ card }: { card: ResultCard }) {
  const ok = card.error === undefined;
  return (
    <div className="card comp-result">
      <Icon name={ok ? "circle-check" : "x"} size={16} color={ok ? "var(--ok)" : "var(--bad)"} />
      <div className="comp-result-text">
        <div className="comp-result-name">{card.name}</div>
        {ok ? (
          <div className="tiny secondary">
            {formatBytes(card.original)} → {formatBytes(card.result)}
            {changeText(card.original, card.result) ? ` · ${changeText(card.original, card.result)}` : ""}
          </div>
        ) : (
          <div className="tiny comp-error">{card.error}</div>
        )}
      </div>
      {ok ? (
        <button type="button" className="chip" onClick={() => void filesApi.reveal(card.path).catch(() => {})}>
          Mostrar en carpeta
        </button>
      ) : null}
    </div>
  );
}

export default function CompressorPanel({ onClose }: PanelProps) {
  // The files handed over (the downloads panel, the shelf) are taken once.
  const [job, change] = useReducer(compressJob, transferQueue.paths, initialJob);
  const { paths, mode, level, profile, quality, maxSize, format } = job;
  const set = fieldSetter<JobOptions>(change);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<CompressProgress | null>(null);
  const [results, setResults] = useState<ResultCard[]>([]);
  const [ffmpeg, setFfmpeg] = useState<boolean | null>(null);
  const [picker, setPicker] = useState<Picker>(null);

  useEffect(() => {
    transferQueue.paths = [];
    let live = true;
    compressApi.ffmpeg().then(
      (found) => live && setFfmpeg(found),
      () => live && setFfmpeg(false),
    );
    const unregister = panelDropHandlers.register("compressor", (dropped) => change({ type: "added", paths: dropped }));
    const unlisten = listenEvent<CompressProgress>(compressEvents.progress, setProgress);
    return () => {
      live = false;
      unregister();
      unlisten();
    };
  }, []);

  const run = async () => {
    if (paths.length === 0) return;
    setBusy(true);
    setResults([]);
    setProgress(null);
    try {
      if (mode === "zip") {
        const r = await compressApi.zip(paths, level);
        setResults([resultCard(r)]);
      } else {
        const cards: ResultCard[] = [];
        for (const path of paths) {
          try {
            cards.push(resultCard(await compressApi.optimize(mediaRequest(job, path))));
          } catch (e) {
            cards.push(failedCard(path, errorText(e)));
          }
          setResults([...cards]);
        }
      }
    } catch (e) {
      setResults([{ path: "", original: 0, result: 0, name: "Error", error: errorText(e) }]);
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const overlay = picker ? (
    <FileBrowser
      title="Comprimir"
      folders={picker === "folder"}
      multiple={picker === "files"}
      onPick={(picked) => {
        change({ type: "added", paths: picked });
        setPicker(null);
      }}
      onCancel={() => setPicker(null)}
    />
  ) : null;

  return (
    <PanelFrame title="Venno Compressor" icon="archive" onClose={onClose} overlay={overlay} bodyClass="comp-body">
      <div className="tabs chip-tabs">
        <button type="button" className={"chip" + (mode === "zip" ? " on" : "")} onClick={() => set("mode")("zip")}>
          A · Comprimir en ZIP
        </button>
        <button type="button" className={"chip" + (mode === "media" ? " on" : "")} onClick={() => set("mode")("media")}>
          B · Optimizar imagen/vídeo
        </button>
      </div>
      <div className="comp-drop">
        <div className="secondary small">
          {paths.length === 0 ? "Suelta archivos o carpetas aquí" : `${paths.length} elemento(s)`}
        </div>
        <div className="comp-drop-chips">
          <button type="button" className="chip" onClick={() => setPicker("files")}>
            <Icon name="file" size={13} /> Archivos
          </button>
          {mode === "zip" ? (
            <button type="button" className="chip" onClick={() => setPicker("folder")}>
              <Icon name="folder" size={13} /> Carpeta
            </button>
          ) : null}
        </div>
      </div>
      {paths.length > 0 ? (
        <div className="comp-paths">
          {paths.map((p) => (
            <div key={p} className="list-row comp-path">
              <span className="comp-path-name small" title={p}>
                {baseName(p)}
              </span>
              <button
                type="button"
                className="icon-btn"
                aria-label="Quitar"
                title="Quitar"
                onClick={() => change({ type: "removed", path: p })}
              >
                <Icon name="x" size={14} />
              </button>
            </div>
          ))}
        </div>
      ) : null}
      {mode === "zip" ? (
        <div className="comp-options">
          <div className="small">Nivel · {level}</div>
          <Slider value={level} min={0} max={9} step={1} onChange={set("level")} label="Nivel" />
          <div className="tiny faint">
            El ZIP reduce mucho texto y documentos, pero casi nada en JPG, MP4 o MP3 (ya están comprimidos): para eso
            usa la opción B.
          </div>
        </div>
      ) : (
        <div className="comp-options">
          <div className="comp-profiles">
            {PROFILES.map((p) => (
              <button
                key={p.value}
                type="button"
                className={"chip comp-profile" + (profile === p.value ? " on" : "")}
                aria-pressed={profile === p.value}
                onClick={() => set("profile")(p.value)}
              >
                {p.label} <span className="faint tiny">{p.note}</span>
              </button>
            ))}
          </div>
          <div className="small">Calidad · {quality}</div>
          <Slider value={quality} min={10} max={100} step={1} onChange={set("quality")} label="Calidad" />
          <div className="comp-selects">
            <select className="field" value={maxSize} onChange={(e) => set("maxSize")(Number(e.currentTarget.value))}>
              {MAX_SIZES.map((n) => (
                <option key={n} value={n}>
                  {maxSizeLabel(n)}
                </option>
              ))}
            </select>
            <select className="field" value={format} onChange={(e) => set("format")(e.currentTarget.value)}>
              {FORMATS.map((f) => (
                <option key={f.value} value={f.value}>
                  {f.label}
                </option>
              ))}
            </select>
          </div>
          {ffmpeg === false ? (
            <div className="tiny comp-warn">FFmpeg no encontrado: solo se optimizarán imágenes a JPEG.</div>
          ) : null}
        </div>
      )}
      <div className="comp-actions">
        <button type="button" className="btn primary" disabled={busy || paths.length === 0} onClick={() => void run()}>
          {busy ? "Procesando…" : mode === "zip" ? "Crear ZIP" : "Optimizar"}
        </button>
        {busy ? (
          <button type="button" className="btn danger" onClick={() => void compressApi.cancel().catch(() => {})}>
            Cancelar
          </button>
        ) : null}
      </div>
      {progress && progress.total > 0 ? (
        <div className="comp-progress">
          <div className="tiny secondary">{progress.name}</div>
          <div className="bar">
            <div className="bar-fill accent" style={{ width: `${progressPercent(progress.done, progress.total)}%` }} />
          </div>
        </div>
      ) : null}
      {results.length > 0 ? (
        <div className="comp-results">
          {results.map((card, i) => (
            <ResultRow key={i + card.path} card={card} />
          ))}
        </div>
      ) : null}
    </PanelFrame>
  );
}
