// Network link, internet access, Bluetooth and the local address.
import { useEffect, useState } from "react";
import type { NetworkState } from "../../ipc";
import { devicesApi, devicesEvents } from "../../ipc/devices";
import { useEvent } from "../hooks";
import { Icon } from "../Icon";
import { useLabels, type LabelKey } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./devices.css";

export type Tone = "ok" | "faint" | "secondary";

export interface ConnectionRow {
  key: "link" | "internet" | "bluetooth" | "ip";
  icon: string;
  tone: Tone;
  label: string;
  value: string;
}

const linkIcon: Record<NetworkState["kind"], string> = {
  wifi: "wifi",
  ethernet: "cable",
  cellular: "signal",
  none: "wifi-off",
  other: "wifi-off",
};
const linkLabel: Record<NetworkState["kind"], string> = {
  wifi: "WiFi",
  ethernet: "Ethernet",
  cellular: "Móvil",
  none: "Sin conexión",
  other: "Otra",
};

const toneOf = (flag: boolean | null): Tone => (flag === null ? "secondary" : flag ? "ok" : "faint");

export function connectionRows(s: NetworkState, label: (key: LabelKey) => string, showIp: boolean): ConnectionRow[] {
  const link = s.kind === "wifi" ? s.ssid || s.profile : s.profile || "—";
  return [
    {
      key: "link",
      icon: linkIcon[s.kind] ?? "wifi-off",
      tone: toneOf(s.connected),
      label: linkLabel[s.kind] ?? "Otra",
      value: link,
    },
    {
      key: "internet",
      icon: "globe",
      tone: toneOf(s.internet),
      label: "Internet",
      value: s.internet ? "Conectado" : s.connected ? "Acceso limitado" : "Sin acceso",
    },
    {
      key: "bluetooth",
      icon: s.bluetooth ? "bluetooth" : "bluetooth-off",
      tone: toneOf(s.bluetooth),
      label: "Bluetooth",
      value: s.bluetooth === null ? label("notAvailable") : s.bluetooth ? "Activado" : "Desactivado",
    },
    {
      key: "ip",
      icon: "",
      tone: "secondary",
      label: "IP local",
      value: !s.localIp ? "—" : showIp ? s.localIp : "Mostrar",
    },
  ];
}

export default function ConnectionsPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [state, setState] = useState<NetworkState | null>(null);
  const [showIp, setShowIp] = useState(false);

  useEffect(() => {
    devicesApi.network().then(
      (s) => setState(s),
      () => {},
    );
  }, []);
  useEvent<NetworkState>(devicesEvents.network, (s) => setState(s));

  return (
    <PanelFrame title={label("connections")} icon="wifi" onClose={onClose}>
      {!state ? (
        <div className="empty-note">Cargando…</div>
      ) : (
        <div className="card conn-rows">
          {connectionRows(state, label, showIp).map((row) => (
            <div
              key={row.key}
              className={"dev-row" + (row.key === "ip" && state.localIp ? " status-clickable" : "")}
              data-row={row.key}
              onClick={row.key === "ip" && state.localIp ? () => setShowIp((v) => !v) : undefined}
            >
              {row.icon ? (
                <Icon name={row.icon} size={16} className={"tone-" + row.tone} />
              ) : (
                <span className={"status-ip tone-" + row.tone}>IP</span>
              )}
              <span className="status-label">{row.label}</span>
              <span className="dev-value">{row.value}</span>
            </div>
          ))}
        </div>
      )}
      <div className="status-footer">
        Se actualiza automáticamente cuando NetworkManager o el núcleo notifican un cambio de red.
      </div>
    </PanelFrame>
  );
}
