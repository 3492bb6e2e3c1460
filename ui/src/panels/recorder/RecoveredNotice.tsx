// Recordings that a killed run left behind, joined when the island started
// again: the panel says where each went (or that one was lost) until the
// user dismisses the notice.
import { useEffect, useState } from "react";
import { listenEvent, type RecoveredRecordings } from "../../ipc";
import { filesApi } from "../../ipc/files";
import { recorderApi, recorderEvents } from "../../ipc/recorder";
import { baseName } from "../../paths";
import { Icon } from "../Icon";

const told = (r: RecoveredRecordings | null | undefined): r is RecoveredRecordings =>
  !!r && (r.saved.length > 0 || r.lost > 0);

function lostText(lost: number): string {
  return lost === 1
    ? "Una grabación interrumpida no se pudo recuperar."
    : `${lost} grabaciones interrumpidas no se pudieron recuperar.`;
}

export function RecoveredNotice() {
  const [recovered, setRecovered] = useState<RecoveredRecordings | null>(null);

  useEffect(() => {
    let live = true;
    // The event carries everything joined so far: an answer asked for
    // before it came is older and must not hide it.
    let heard = false;
    const unlisten = listenEvent<RecoveredRecordings>(recorderEvents.recovered, (r) => {
      heard = true;
      if (live) setRecovered(told(r) ? r : null);
    });
    recorderApi.recovered().then(
      (r) => live && !heard && setRecovered(told(r) ? r : null),
      () => {},
    );
    return () => {
      live = false;
      unlisten();
    };
  }, []);

  if (!recovered) return null;
  const dismiss = () => {
    setRecovered(null);
    void recorderApi.dismissRecovered().catch(() => {});
  };
  return (
    <div className="card small recp-recovered" role="status">
      <div className="recp-recovered-lines">
        {recovered.saved.map((path) => (
          <div key={path} className="recp-recovered-file">
            <span>Grabación interrumpida recuperada: {baseName(path)}</span>
            <button
              type="button"
              className="icon-btn"
              aria-label="Mostrar en carpeta"
              title="Mostrar en carpeta"
              onClick={() => void filesApi.reveal(path).catch(() => {})}
            >
              <Icon name="folder-open" size={15} />
            </button>
          </div>
        ))}
        {recovered.lost > 0 ? <div className="recp-warn">{lostText(recovered.lost)}</div> : null}
      </div>
      <button type="button" className="icon-btn" aria-label="Cerrar aviso" title="Cerrar aviso" onClick={dismiss}>
        <Icon name="x" size={14} />
      </button>
    </div>
  );
}
