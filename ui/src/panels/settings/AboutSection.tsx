// Section "Acerca de": version, updates, plugins, transfer limits, reset.
import { useState } from "react";
// The build checks that this version is the program's.
import { version as VERSION } from "../../../package.json";
import { errorText, type UpdateInfo, type UpdateProgress } from "../../ipc";
import { appApi, appEvents } from "../../ipc/app";
import { defaultSettings, useSettings } from "../../store";
import { useEvent } from "../hooks";
import { Row, Segmented } from "./controls";
import { transferSizeLabel } from "./logic";

interface UpdateState {
  checking: boolean;
  installing: boolean;
  info: UpdateInfo | null;
  later: boolean;
  message: { text: string; tone: "ok" | "warn" } | null;
  progress: UpdateProgress | null;
}

function UpdatesBlock() {
  const { settings, patch } = useSettings();
  const channel = settings.updates.channel;
  const [s, setS] = useState<UpdateState>({
    checking: false,
    installing: false,
    info: null,
    later: false,
    message: null,
    progress: null,
  });
  const merge = (part: Partial<UpdateState>) => setS((old) => ({ ...old, ...part }));
  useEvent<UpdateProgress>(appEvents.updaterProgress, (p) => merge({ progress: p }));

  const check = () => {
    merge({ checking: true, message: null });
    appApi
      .updateCheck(channel)
      .then((info) =>
        merge({
          checking: false,
          info,
          later: false,
          message: info.available ? null : { text: `Tienes la última versión (${info.current}).`, tone: "ok" },
        }),
      )
      .catch((e) => merge({ checking: false, message: { text: errorText(e), tone: "warn" } }));
  };
  const install = () => {
    merge({ installing: true, message: null });
    appApi
      .updateInstall(channel)
      // On success the program restarts; the block stays as it is meanwhile.
      .catch((e) => merge({ installing: false, message: { text: errorText(e), tone: "warn" } }));
  };

  const bar = s.progress
    ? s.progress.total
      ? `${Math.min(100, (s.progress.bytes / s.progress.total) * 100)}%`
      : "30%"
    : null;

  return (
    <>
      <Row label="Canal de actualizaciones">
        <Segmented
          value={channel}
          options={[
            ["stable", "Estable"],
            ["beta", "Beta"],
            ["developer", "Developer"],
          ]}
          onChange={(v) => patch("updates", { channel: v })}
        />
      </Row>
      <Row label="Buscar actualizaciones" hint="Paquetes firmados: se verifica la firma antes de instalar">
        <button type="button" className="btn" disabled={s.checking || s.installing} onClick={check}>
          {s.checking ? "Comprobando…" : "Comprobar"}
        </button>
      </Row>
      {s.message ? <div className={"small set-note set-" + s.message.tone}>{s.message.text}</div> : null}
      {s.info?.available && !s.later ? (
        <div className="card set-update">
          <strong>Nueva versión {s.info.version}</strong>
          {s.info.notes ? <div className="set-update-notes small">{s.info.notes}</div> : null}
          {bar ? (
            <div className="bar set-update-bar" role="progressbar">
              <div className="bar-fill" style={{ width: bar }} />
            </div>
          ) : null}
          <div className="set-buttons">
            <button type="button" className="btn" disabled={s.installing} onClick={install}>
              {s.installing ? "Instalando…" : "Descargar e instalar"}
            </button>
            <button type="button" className="btn" onClick={() => merge({ later: true })}>
              Más tarde
            </button>
          </div>
        </div>
      ) : null}
    </>
  );
}

export function AboutSection({ onClose }: { onClose(): void }) {
  const { settings, patch, update } = useSettings();
  const { transfer } = settings;
  return (
    <>
      <Row label="Venno Island" hint="Venno Studio · La isla dinámica para Windows 11">
        <span className="set-badge">v{VERSION}</span>
      </Row>
      <UpdatesBlock />
      <Row label="Plugins" hint="Extensiones aisladas con permisos">
        <button
          type="button"
          className="btn"
          onClick={() => {
            onClose();
            setTimeout(() => window.dispatchEvent(new CustomEvent("venno-open", { detail: "plugins" })), 50);
          }}
        >
          Gestionar
        </button>
      </Row>
      <Row label="Venno Transfer" hint={`Caducidad ${transfer.ttlMin} min · máx. ${transfer.maxMb} MB por archivo`}>
        <select
          className="field"
          aria-label="Tamaño máximo"
          value={transfer.maxMb}
          onChange={(e) => patch("transfer", { maxMb: Number(e.currentTarget.value) })}
        >
          {[100, 500, 2048, 8192].map((mb) => (
            <option key={mb} value={mb}>
              {transferSizeLabel(mb)}
            </option>
          ))}
        </select>
      </Row>
      <Row label="Restablecer todos los ajustes">
        <button type="button" className="btn danger" onClick={() => update(() => structuredClone(defaultSettings))}>
          Restablecer
        </button>
      </Row>
    </>
  );
}
