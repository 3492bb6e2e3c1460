// Phone transfer: choose files and a text, start a session and show its QR
// code and link, then follow what the phone downloads and sends back.
import { useEffect, useState } from "react";
import { m } from "motion/react";
import { appApi } from "../../ipc/app";
import { clipboardApi } from "../../ipc/clipboard";
import { filesApi } from "../../ipc/files";
import { FileBrowser } from "../../filebrowser";
import { panelDropHandlers } from "../../island/shellStores";
import { useSettings } from "../../store";
import { formatBytes } from "../format";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import {
  EXPIRY_CHOICES,
  baseName,
  clientsOf,
  initialExpiry,
  minutesLeft,
  progressPercent,
  progressShown,
  qrImageSrc,
  receivedItems,
} from "./transferLogic";
import { useTransferSession, type TransferSession } from "./useTransferSession";
import "./transfer.css";

const INTRO =
  "Pasa archivos, fotos, textos y enlaces entre este PC y tu iPhone (o cualquier móvil) en la misma WiFi. En ambos sentidos.";
const FOOTNOTE =
  "Solo se comparten los archivos elegidos, con un enlace secreto temporal. Lo que envíes desde el móvil se guarda en Descargas/Venno Transfer. Si el móvil no conecta, abre los puertos 47800–47829 en el cortafuegos.";

function IdleView({ session, pick }: { session: TransferSession; pick(): void }) {
  const { settings } = useSettings();
  const [text, setText] = useState("");
  // The saved expiry until the user picks one here.
  const [chosen, setTtl] = useState<number | null>(null);
  const ttl = chosen ?? initialExpiry(settings.transfer?.ttlMin);
  const { pending } = session;
  const create = async () => {
    if (await session.start(text, ttl, settings.transfer?.maxMb)) setText("");
  };
  return (
    <div className="xfer-idle">
      <p className="secondary small">{INTRO}</p>
      <button type="button" className="xfer-drop" onClick={pick}>
        <Icon name="plus" size={16} />
        {pending.length
          ? `${pending.length} archivo(s) listos · clic para añadir más`
          : "Suelta archivos aquí o haz clic para elegirlos (opcional)"}
      </button>
      {pending.length ? (
        <ul className="xfer-pending">
          {pending.map((p) => (
            <li key={p}>
              <span>{baseName(p)}</span>
              <button type="button" className="icon-btn" title="Quitar" onClick={() => session.removePending(p)}>
                ✕
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        className="field xfer-text"
        rows={2}
        placeholder="Texto o enlace para el móvil (opcional)"
        value={text}
        onChange={(e) => setText(e.currentTarget.value)}
      />
      <div className="xfer-row">
        <label className="secondary small" htmlFor="xfer-ttl">
          Caduca en
        </label>
        <select id="xfer-ttl" className="field" value={ttl} onChange={(e) => setTtl(Number(e.currentTarget.value))}>
          {EXPIRY_CHOICES.map((m) => (
            <option key={m} value={m}>{`${m} min`}</option>
          ))}
        </select>
        <button type="button" className="btn primary" onClick={create}>
          Crear QR
        </button>
      </div>
      {session.error ? <div className="xfer-error">{session.error}</div> : null}
      {session.expired ? <div className="xfer-error">La sesión ha caducado</div> : null}
      <p className="faint tiny">{FOOTNOTE}</p>
    </div>
  );
}

function ActiveView({ session, pick }: { session: TransferSession; pick(): void }) {
  const state = session.state!;
  const [text, setText] = useState("");
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1200);
    return () => clearTimeout(t);
  }, [copied]);
  const clients = clientsOf(state);
  const received = receivedItems(state);
  const progress = session.progress;
  const send = async () => {
    if (await session.sendText(text)) setText("");
  };
  return (
    <div className="xfer-active">
      <div className="xfer-qr-column">
        <m.img
          className="xfer-qr"
          src={qrImageSrc(state.qrSvg)}
          alt="QR"
          initial={{ rotate: -8, scale: 0.9, opacity: 0 }}
          animate={{ rotate: 0, scale: 1, opacity: 1 }}
          transition={{ type: "spring", stiffness: 260, damping: 20 }}
        />
        <div className="small">Escanea con la cámara del iPhone</div>
        <div className="faint tiny">
          Se abrirá una página para descargar lo que compartas y enviar fotos, archivos o texto al PC.
        </div>
        <div className="mono tiny xfer-url">{state.url}</div>
        <button
          type="button"
          className="chip"
          onClick={() => {
            clipboardApi.writeText(state.url).then(
              () => setCopied(true),
              () => {},
            );
          }}
        >
          <Icon name={copied ? "check" : "copy"} size={13} /> Copiar enlace
        </button>
        <div className="xfer-clients">
          {clients.length ? (
            clients.map((c) => <div key={c.ip} className="xfer-ok small">{`${c.device} conectado (${c.ip})`}</div>)
          ) : (
            <div className="faint small">Esperando conexión…</div>
          )}
        </div>
      </div>
      <div className="xfer-lists">
        {progressShown(progress) ? (
          <div className="card xfer-progress">
            <div className="small">
              {progress.dir === "out" ? `↑ Enviando ${progress.name}` : `↓ Recibiendo ${progress.name}`}
              <span className="secondary"> {progressPercent(progress)}%</span>
            </div>
            <div className="bar">
              <div className="bar-fill accent" style={{ width: `${progressPercent(progress)}%` }} />
            </div>
          </div>
        ) : null}
        <form
          className="xfer-row"
          onSubmit={(e) => {
            e.preventDefault();
            void send();
          }}
        >
          <input
            className="field xfer-grow"
            placeholder="Enviar texto o enlace al móvil…"
            value={text}
            onChange={(e) => setText(e.currentTarget.value)}
          />
          <button type="submit" className="icon-btn" title="Enviar">
            <Icon name="arrow-up" size={15} />
          </button>
          <button type="button" className="btn" onClick={pick}>
            Añadir archivos
          </button>
        </form>
        <div className="xfer-heading">{`Compartido (${state.files.length + state.texts.length})`}</div>
        {state.files.map((f, i) => (
          <div key={`f${i}`} className="list-row small">
            <Icon name="file" size={14} />
            <span className="xfer-grow">{f.name}</span>
            <span className="faint tiny">
              {formatBytes(f.size)}
              {f.downloads ? ` · ${f.downloads}↓` : ""}
            </span>
          </div>
        ))}
        {state.texts.map((t, i) => (
          <div key={`t${i}`} className="list-row small">
            <Icon name="link" size={14} />
            <span className="xfer-grow xfer-clip">{t}</span>
          </div>
        ))}
        <div className="xfer-heading">{`Recibido del móvil (${received.length})`}</div>
        {received.length === 0 ? <div className="faint small">Nada todavía.</div> : null}
        {received.map((r, i) => (
          <div key={`${r.at}-${i}`} className="list-row small">
            <span className="xfer-ok">
              <Icon name="check" size={14} />
            </span>
            <span className="xfer-grow xfer-clip">{r.kind === "file" ? r.name : r.text}</span>
            {r.kind === "file" ? (
              <>
                <button type="button" className="chip" onClick={() => void filesApi.open(r.path).catch(() => {})}>
                  Abrir
                </button>
                <button type="button" className="chip" onClick={() => void filesApi.reveal(r.path).catch(() => {})}>
                  Mostrar en carpeta
                </button>
              </>
            ) : (
              <>
                <button
                  type="button"
                  className="chip"
                  onClick={() => void clipboardApi.writeText(r.text).catch(() => {})}
                >
                  Copiar
                </button>
                {r.kind === "link" ? (
                  <button type="button" className="chip" onClick={() => void appApi.openUrl(r.text).catch(() => {})}>
                    Abrir enlace
                  </button>
                ) : null}
              </>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

export default function TransferPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const session = useTransferSession();
  const [picking, setPicking] = useState(false);
  const { addFiles } = session;
  useEffect(() => panelDropHandlers.register("transfer", addFiles), [addFiles]);
  const state = session.state;
  const overlay = picking ? (
    <FileBrowser
      title="Archivos para el móvil"
      onPick={(paths) => {
        setPicking(false);
        if (paths.length) addFiles(paths);
      }}
      onCancel={() => setPicking(false)}
    />
  ) : null;
  const actions = state ? (
    <>
      <span className="chip xfer-badge">
        <Icon name="clock-3" size={13} />
        {`${minutesLeft(state.expiresAt, session.now)} min`}
      </span>
      <button type="button" className="chip" onClick={session.extend}>
        +15 min
      </button>
      <button type="button" className="chip xfer-stop" onClick={session.stop}>
        <Icon name="power" size={13} /> Terminar sesión
      </button>
    </>
  ) : null;
  return (
    <PanelFrame title={label("transfer")} icon="arrow-left-right" onClose={onClose} actions={actions} overlay={overlay}>
      {state ? (
        <ActiveView session={session} pick={() => setPicking(true)} />
      ) : (
        <IdleView session={session} pick={() => setPicking(true)} />
      )}
    </PanelFrame>
  );
}
