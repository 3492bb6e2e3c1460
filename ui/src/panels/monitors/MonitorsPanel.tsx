// Websites and servers under watch: add, tune and remove them, and see how
// each one answered lately. The checks themselves run in the scheduler.
import { useState, type ReactNode } from "react";
import { useSettings, type ServerMonitor, type WebsiteMonitor } from "../../store";
import { monitorStore, useMonitors, type MonitorRecord } from "./store";
import { MonitorHealth } from "./MonitorHealth";
import { newMonitorId, readPort } from "./format";
import { websiteLabel } from "./scheduler";
import { StatusDot } from "../controls";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./MonitorsPanel.css";

const INTERVALS: [number, string][] = [
  [60, "1 min"],
  [300, "5 min"],
  [600, "10 min"],
  [1800, "30 min"],
  [3600, "1 h"],
];

const WEB_NOTE =
  "Un fallo aislado se marca como desconocido; solo 2 fallos seguidos lo dan por caído. La fecha de caducidad del certificado aún no se lee (pendiente).";
const SERVER_NOTE =
  "Sin agente solo se miden disponibilidad y latencia. CPU, RAM y disco requieren el agente opcional (pendiente).";

function DeleteButton({ onClick }: { onClick(): void }) {
  const label = useLabels();
  return (
    <button type="button" className="icon-btn" title={label("delete")} aria-label={label("delete")} onClick={onClick}>
      <Icon name="trash-2" size={14} />
    </button>
  );
}

/** One watched website or server: its state, what it is, its latest checks. */
function MonitorCard(props: {
  id: string;
  icon: string;
  record?: MonitorRecord;
  onDelete(): void;
  children: ReactNode;
}) {
  const { id, icon, record, onDelete, children } = props;
  return (
    <div className="card mon-card" data-monitor={id}>
      <div className="mon-row">
        <StatusDot status={record?.status ?? "unknown"} />
        <Icon name={icon} size={14} />
        {children}
        <DeleteButton
          onClick={() => {
            onDelete();
            monitorStore.remove(id);
          }}
        />
      </div>
      <MonitorHealth record={record} />
    </div>
  );
}

function WebsitesTab() {
  const { settings, patch } = useSettings();
  const records = useMonitors();
  const [url, setUrl] = useState("");
  const websites = settings.monitors.websites;
  const setWebsites = (next: WebsiteMonitor[]) => patch("monitors", { websites: next });

  const add = () => {
    const trimmed = url.trim();
    if (!trimmed) return;
    setWebsites([...websites, { id: newMonitorId(), url: trimmed, intervalSec: 300 }]);
    setUrl("");
  };

  return (
    <>
      <form
        className="mon-form"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input
          className="field"
          placeholder="https://ejemplo.com"
          aria-label="Dirección"
          value={url}
          onChange={(e) => setUrl(e.currentTarget.value)}
        />
        <button type="submit" className="btn primary">
          Añadir
        </button>
      </form>
      {websites.length === 0 ? (
        <div className="empty-note">Añade un dominio para vigilar su disponibilidad.</div>
      ) : null}
      <div className="mon-list">
        {websites.map((w) => {
          const record = records[w.id];
          const tls = record?.last?.tlsValid;
          return (
            <MonitorCard
              key={w.id}
              id={w.id}
              icon="globe"
              record={record}
              onDelete={() => setWebsites(websites.filter((x) => x.id !== w.id))}
            >
              <span className="mon-name">{websiteLabel(w.url)}</span>
              {tls === true ? (
                <span title="Certificado válido" aria-label="Certificado válido" style={{ color: "var(--ok)" }}>
                  <Icon name="lock" size={13} />
                </span>
              ) : tls === false ? (
                <span title="Error de certificado" aria-label="Error de certificado" style={{ color: "var(--bad)" }}>
                  <Icon name="lock-open" size={13} />
                </span>
              ) : null}
              <select
                className="mon-select"
                aria-label="Intervalo"
                value={w.intervalSec}
                onChange={(e) => {
                  const intervalSec = Number(e.currentTarget.value);
                  setWebsites(websites.map((x) => (x.id === w.id ? { ...x, intervalSec } : x)));
                }}
              >
                {INTERVALS.map(([sec, text]) => (
                  <option key={sec} value={sec}>
                    {text}
                  </option>
                ))}
              </select>
            </MonitorCard>
          );
        })}
      </div>
      <div className="tiny faint">{WEB_NOTE}</div>
    </>
  );
}

const emptyServer = { name: "", host: "", port: "22", protocol: "tcp" };

function ServersTab() {
  const { settings, patch } = useSettings();
  const records = useMonitors();
  const [form, setForm] = useState(emptyServer);
  const servers = settings.monitors.servers;
  const setServers = (next: ServerMonitor[]) => patch("monitors", { servers: next });

  const add = () => {
    const host = form.host.trim();
    const port = readPort(form.port);
    if (!host || port === null) return;
    const name = form.name.trim() || host;
    setServers([...servers, { id: newMonitorId(), name, host, port, protocol: form.protocol, intervalSec: 120 }]);
    setForm(emptyServer);
  };

  return (
    <>
      <form
        className="mon-form"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input
          className="field narrow"
          placeholder="Nombre"
          aria-label="Nombre"
          value={form.name}
          onChange={(e) => setForm({ ...form, name: e.currentTarget.value })}
        />
        <input
          className="field"
          placeholder="IP o dominio"
          aria-label="IP o dominio"
          value={form.host}
          onChange={(e) => setForm({ ...form, host: e.currentTarget.value })}
        />
        <input
          className="field port"
          placeholder="Puerto"
          aria-label="Puerto"
          inputMode="numeric"
          value={form.port}
          onChange={(e) => setForm({ ...form, port: e.currentTarget.value })}
        />
        <select
          className="mon-select"
          aria-label="Protocolo"
          value={form.protocol}
          onChange={(e) => setForm({ ...form, protocol: e.currentTarget.value })}
        >
          <option value="tcp">TCP</option>
          <option value="http">HTTP</option>
          <option value="https">HTTPS</option>
        </select>
        <button type="submit" className="btn primary">
          Añadir
        </button>
      </form>
      {servers.length === 0 ? (
        <div className="empty-note">Añade tus VPS (p. ej. puerto 22 para SSH o 443 para web).</div>
      ) : null}
      <div className="mon-list">
        {servers.map((s) => {
          const record = records[s.id];
          return (
            <MonitorCard
              key={s.id}
              id={s.id}
              icon="server"
              record={record}
              onDelete={() => setServers(servers.filter((x) => x.id !== s.id))}
            >
              <span className="mon-name">
                <b>{s.name}</b>{" "}
                <span className="faint">
                  {s.host}:{s.port} · {String(s.protocol).toUpperCase()}
                </span>
              </span>
            </MonitorCard>
          );
        })}
      </div>
      <div className="tiny faint">{SERVER_NOTE}</div>
    </>
  );
}

export default function MonitorsPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings } = useSettings();
  const [tab, setTab] = useState<"web" | "server">("web");
  return (
    <PanelFrame title={label("monitors")} icon="server" onClose={onClose}>
      <div className="tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === "web"}
          className={"chip" + (tab === "web" ? " on" : "")}
          onClick={() => setTab("web")}
        >
          Webs ({settings.monitors.websites.length})
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "server"}
          className={"chip" + (tab === "server" ? " on" : "")}
          onClick={() => setTab("server")}
        >
          Servidores VPS ({settings.monitors.servers.length})
        </button>
      </div>
      {tab === "web" ? <WebsitesTab /> : <ServersTab />}
    </PanelFrame>
  );
}
