// The cameras and microphones, and which apps are using them now.
import { useEffect, useState } from "react";
import type { PrivacyState } from "../../ipc";
import { devicesApi, devicesEvents } from "../../ipc/devices";
import { useEvent } from "../hooks";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./devices.css";

const MIC_IN_USE = "#ff9f0a";

export interface PrivacyRows {
  camera: { icon: string; tone: "ok" | "secondary" | "faint"; text: string; below: string };
  mic: { inUse: boolean; text: string; below: string };
}

export function privacyRows(s: PrivacyState): PrivacyRows {
  const cameraInUse = s.cameraInUseBy.length > 0;
  const hasCamera = s.cameras.length > 0;
  const micInUse = s.micInUseBy.length > 0;
  return {
    camera: {
      icon: cameraInUse || hasCamera ? "camera" : "camera-off",
      tone: cameraInUse ? "ok" : hasCamera ? "secondary" : "faint",
      text: hasCamera ? s.cameras.join(", ") : "No hay cámara conectada",
      below: cameraInUse ? "En uso por: " + s.cameraInUseBy.join(", ") : hasCamera ? "Conectada · sin usar" : "",
    },
    mic: {
      inUse: micInUse,
      text: s.microphones.length > 0 ? s.microphones.length + " micrófono(s)" : "Sin micrófonos",
      below: micInUse ? "En uso por: " + s.micInUseBy.join(", ") : "Sin usar",
    },
  };
}

export default function PrivacyPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [state, setState] = useState<PrivacyState | null>(null);

  useEffect(() => {
    devicesApi.privacy().then(
      (s) => setState(s),
      () => {},
    );
  }, []);
  useEvent<PrivacyState>(devicesEvents.privacy, (s) => setState(s));

  const rows = state ? privacyRows(state) : null;
  return (
    <PanelFrame title={label("camera")} icon="camera" onClose={onClose}>
      {!rows ? (
        <div className="empty-note">Cargando…</div>
      ) : (
        <div className="card">
          <div className="dev-row" data-row="camera">
            <Icon name={rows.camera.icon} size={16} className={"tone-" + rows.camera.tone} />
            <div className="status-label">
              <div className="dev-name">{rows.camera.text}</div>
              {rows.camera.below ? <div className="tiny secondary">{rows.camera.below}</div> : null}
            </div>
          </div>
          <div className="dev-row" data-row="mic">
            <Icon
              name="mic"
              size={16}
              color={rows.mic.inUse ? MIC_IN_USE : undefined}
              className={rows.mic.inUse ? undefined : "tone-secondary"}
            />
            <div className="status-label">
              <div className="dev-name">{rows.mic.text}</div>
              <div className="tiny secondary">{rows.mic.below}</div>
            </div>
          </div>
        </div>
      )}
      <div className="status-footer">
        <Icon name="shield" size={13} />
        <span>
          Venno Island nunca activa la cámara ni el micrófono. El uso se lee de los procesos que tienen abierta una
          cámara (/dev/video*) y de las grabaciones de PulseAudio; las apps de otros usuarios no aparecen.
        </span>
      </div>
    </PanelFrame>
  );
}
