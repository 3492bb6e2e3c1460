// The cloud-drive clients as the core finds them on this computer.
import { useEffect, useState } from "react";
import { m } from "motion/react";
import { filesApi } from "../../ipc/files";
import { statusApi } from "../../ipc/status";
import type { CloudProvider } from "../../ipc/types";
import { StatusDot, type Status } from "../controls";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./status.css";

const FOOTER =
  "Detección local (instalación, proceso y carpeta). Archivos pendientes, errores y actividad reciente no están disponibles: estos clientes no ofrecen una API pública en Windows. No se leen tus archivos.";

export function cloudDot(status: CloudProvider["status"]): Status {
  if (status === "connected") return "online";
  if (status === "stopped") return "degraded";
  return "unknown";
}

export function cloudLine(p: CloudProvider): string {
  const state =
    p.status === "connected" ? "En ejecución" : p.status === "stopped" ? "Instalado, cliente cerrado" : "No conectado";
  return p.folder ? `${state} · ${p.folder}` : state;
}

function ProviderCard({ provider, index }: { provider: CloudProvider; index: number }) {
  const icon = provider.installed ? "cloud" : "cloud-off";
  return (
    <m.div
      className="card status-row cloud-card"
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: 0.05 * index }}
    >
      <span className={provider.running ? "cloud-icon running" : "cloud-icon faint"}>
        <Icon name={provider.running ? "cloud" : icon} size={18} />
      </span>
      <div className="status-name">
        <div className="cloud-name">
          <b>{provider.name}</b> <StatusDot status={cloudDot(provider.status)} />
        </div>
        <div className="tiny secondary cloud-line">{cloudLine(provider)}</div>
      </div>
      {provider.folder ? (
        <button
          type="button"
          className="icon-btn"
          title="Abrir carpeta"
          aria-label="Abrir carpeta"
          onClick={() => {
            filesApi.open(provider.folder!).catch(() => {});
          }}
        >
          <Icon name="folder-open" size={15} />
        </button>
      ) : null}
    </m.div>
  );
}

export default function CloudPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [providers, setProviders] = useState<CloudProvider[] | null>(null);
  const [busy, setBusy] = useState(false);

  const refresh = () => {
    setBusy(true);
    statusApi
      .cloud()
      .then(setProviders, () => {
        // A failed check keeps what is shown.
      })
      .finally(() => setBusy(false));
  };
  useEffect(refresh, []);

  const actions = (
    <button type="button" className="icon-btn" title="Actualizar" aria-label="Actualizar" onClick={refresh}>
      <Icon name="refresh-cw" size={15} className={busy ? "spin" : undefined} />
    </button>
  );

  return (
    <PanelFrame title={label("cloud")} icon="cloud" actions={actions} onClose={onClose}>
      {providers === null ? (
        <div className="pulse-dots" aria-label="Cargando">
          <span />
          <span />
          <span />
        </div>
      ) : null}
      {(providers ?? []).map((p, i) => (
        <ProviderCard key={p.id} provider={p} index={i} />
      ))}
      <div className="tiny faint">{FOOTER}</div>
    </PanelFrame>
  );
}
