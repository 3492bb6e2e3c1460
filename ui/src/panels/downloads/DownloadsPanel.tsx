// The newest entries of the Downloads folder, live while downloads grow; a
// finished file can be dragged out, opened, or handed to the other tools.
import { m } from "motion/react";
import { useState, type ReactNode } from "react";
import { errorText, type DownloadEntry } from "../../ipc";
import { clipboardApi } from "../../ipc/clipboard";
import { downloadsApi } from "../../ipc/downloads";
import { filesApi } from "../../ipc/files";
import { pendingAiFiles } from "../../island/shellStores";
import { addToShelf, FileThumb, transferQueue } from "../shelf";
import { watchDrag } from "../shelf/dragWatch";
import { useSettings } from "../../store";
import { formatBytes } from "../format";
import { useNow } from "../hooks";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { ageText, DEFAULT_MESSAGE, DRAG_THRESHOLD_PX, shownName } from "./logic";
import { useDownloads } from "./useDownloads";
import "./downloads.css";

const ROW_TIP = "Arrastra para soltarlo en otro sitio · doble clic para abrir";

interface RowProps {
  entry: DownloadEntry;
  now: number;
  say(text: string): void;
  open(id: string): void;
  reload(): void;
}

function RowButton({ title, onClick, children }: { title: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className="icon-btn dl-action"
      title={title}
      aria-label={title}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

function DownloadRow({ entry, now, say, open, reload }: RowProps) {
  const fail = (e: unknown) => say(errorText(e));
  const hand = (target: string) => {
    transferQueue.paths = [entry.path];
    open(target);
  };
  const line = entry.inProgress ? (
    <>
      <span className="dl-loader" aria-hidden>
        <Icon name="loader-circle" size={11} />
      </span>
      {" Descargando · " + formatBytes(entry.size)}
    </>
  ) : (
    (entry.isDir ? "Carpeta" : formatBytes(entry.size)) + " · " + ageText(entry.modified, now)
  );
  const finished = !entry.inProgress;
  return (
    <div
      className={"list-row dl-row" + (finished ? " finished" : " in-progress")}
      title={finished ? ROW_TIP : undefined}
      data-path={entry.path}
      onPointerDown={
        finished
          ? (e) => watchDrag(e, DRAG_THRESHOLD_PX, () => void filesApi.dragOut([entry.path]).catch(fail))
          : undefined
      }
      onDoubleClick={finished ? () => void filesApi.open(entry.path).catch(fail) : undefined}
    >
      <FileThumb path={entry.path} kind={entry.kind} size={36} />
      <div className="dl-text">
        <div className="dl-name">{shownName(entry.name)}</div>
        <div className="tiny faint dl-line">{line}</div>
      </div>
      {finished ? (
        <div className="dl-actions">
          <RowButton title="Mostrar en carpeta" onClick={() => void filesApi.reveal(entry.path).catch(fail)}>
            <Icon name="folder-open" size={14} />
          </RowButton>
          <RowButton
            title="Copiar ruta"
            onClick={() => void clipboardApi.writeText(entry.path).then(() => say("Ruta copiada"), fail)}
          >
            <Icon name="copy" size={14} />
          </RowButton>
          <RowButton title="Enviar al iPhone" onClick={() => hand("transfer")}>
            <Icon name="arrow-left-right" size={14} />
          </RowButton>
          <RowButton title="Comprimir" onClick={() => hand("compressor")}>
            <Icon name="file-archive" size={14} />
          </RowButton>
          <RowButton
            title="Analizar con Venno AI"
            onClick={() => {
              pendingAiFiles.set([entry.path]);
              open("ai");
            }}
          >
            <Icon name="bot" size={14} />
          </RowButton>
          <RowButton
            title="A la bandeja"
            onClick={() => {
              addToShelf([entry.path]);
              say("En la bandeja");
            }}
          >
            <span className="dl-hand">✋</span>
          </RowButton>
          <RowButton
            title="Enviar a la papelera"
            onClick={() =>
              void filesApi.recycle(entry.path).then(() => {
                say("Enviado a la papelera (recuperable)");
                reload();
              }, fail)
            }
          >
            <Icon name="trash-2" size={14} />
          </RowButton>
        </div>
      ) : null}
    </div>
  );
}

export default function DownloadsPanel({ onClose, open }: PanelProps) {
  const label = useLabels();
  const level = useSettings().settings.animations.level;
  const [message, setMessage] = useState<string | null>(null);
  const { entries, reload } = useDownloads(setMessage);
  const now = useNow(30_000);

  const openFolder = () =>
    void downloadsApi
      .folder()
      .then((folder) => filesApi.open(folder))
      .catch((e) => setMessage(errorText(e)));

  let list: ReactNode;
  if (entries === null) {
    list = (
      <div className="dl-waiting" aria-label="Cargando">
        <span />
        <span />
        <span />
      </div>
    );
  } else if (entries.length === 0) {
    list = <div className="empty-note">La carpeta de descargas está vacía</div>;
  } else {
    list = (
      <div className="dl-list">
        {entries.map((entry) => {
          const row = <DownloadRow entry={entry} now={now} say={setMessage} open={open} reload={() => void reload()} />;
          return level === "off" ? (
            <div key={entry.path}>{row}</div>
          ) : (
            <m.div key={entry.path} layout="position" transition={{ duration: level === "reduced" ? 0.1 : 0.25 }}>
              {row}
            </m.div>
          );
        })}
      </div>
    );
  }

  return (
    <PanelFrame
      title={label("downloads")}
      icon="arrow-down-to-line"
      onClose={onClose}
      actions={
        <button
          type="button"
          className="icon-btn"
          title="Abrir carpeta"
          aria-label="Abrir carpeta"
          onClick={openFolder}
        >
          <Icon name="folder-open" size={15} />
        </button>
      }
    >
      {list}
      <div className="tiny faint dl-message">{message ?? DEFAULT_MESSAGE}</div>
    </PanelFrame>
  );
}
