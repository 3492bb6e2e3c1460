// The user's plugins: listed from the plugins folder, switched on and off,
// and run one at a time in a sandboxed frame of the loopback preview server,
// talking to the island only through the plugin bridge.
import { useRef, useState } from "react";
import { api2, type PluginManifest } from "../ipc";
import { permissionsText } from "../plugins/bridge";
import { usePluginBridge } from "../plugins/usePluginBridge";
import { usePluginList } from "../plugins/usePluginList";
import { usePluginPage } from "../plugins/usePluginPage";
import { useSettings } from "../store";
import { Toggle } from "./controls";
import { Icon } from "./Icon";
import { useLabels } from "./labels";
import { PanelFrame } from "./PanelFrame";
import type { PanelProps } from "./table";
import "./PluginsPanel.css";

const FOOTNOTE =
  "Los plugins se ejecutan aislados (sin acceso al sistema ni a internet) y solo pueden usar los permisos que declaran.";

function Bars() {
  return (
    <div className="plg-bars" aria-busy="true">
      <span />
      <span />
      <span />
    </div>
  );
}

function PluginCard({ plugin, on, onToggle, onOpen }: {
  plugin: PluginManifest;
  on: boolean;
  onToggle(on: boolean): void;
  onOpen(): void;
}) {
  return (
    <div className={"card plg-card" + (on ? "" : " off")} data-plugin={plugin.id}>
      <div className="plg-row">
        <Icon name="puzzle" size={16} />
        <span className="plg-name">
          <b>{plugin.name}</b>
          <span className="faint">{` v${plugin.version} · ${plugin.author}`}</span>
        </span>
        <Toggle on={on} onChange={onToggle} label={plugin.name} />
        <button type="button" className="btn" disabled={!on} onClick={onOpen}>
          Abrir
        </button>
      </div>
      {plugin.description ? <div className="small secondary">{plugin.description}</div> : null}
      <div className="plg-perms tiny faint">
        <Icon name="shield" size={12} />
        <span>{permissionsText(plugin.permissions)}</span>
      </div>
    </div>
  );
}

function PluginView({ plugin, onBack, onClose }: { plugin: PluginManifest; onBack(): void; onClose(): void }) {
  const page = usePluginPage(plugin.id);
  const frame = useRef<HTMLIFrameElement>(null);
  usePluginBridge(frame, plugin, page.state === "ready");
  const title = (
    <span className="plg-title">
      <button type="button" className="icon-btn" title="Volver" aria-label="Volver" onClick={onBack}>
        <Icon name="chevron-left" size={16} />
      </button>
      <span>{plugin.name}</span>
    </span>
  );
  return (
    <PanelFrame title={title} onClose={onClose} bodyClass="plg-body">
      {page.state === "loading" ? (
        <Bars />
      ) : page.state === "failed" ? (
        <div className="plg-error">{page.error}</div>
      ) : (
        <iframe
          ref={frame}
          className="plg-frame"
          title={plugin.name}
          src={page.address}
          sandbox="allow-scripts"
          referrerPolicy="no-referrer"
        />
      )}
    </PanelFrame>
  );
}

export default function PluginsPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const { plugins, reload } = usePluginList();
  const [openId, setOpenId] = useState<string | null>(null);
  const disabled = settings.plugins.disabled;
  const opened = openId === null ? undefined : plugins?.find((p) => p.id === openId);

  if (opened) return <PluginView plugin={opened} onBack={() => setOpenId(null)} onClose={onClose} />;

  const setOn = (id: string, on: boolean) =>
    patch("plugins", { disabled: on ? disabled.filter((x) => x !== id) : [...disabled.filter((x) => x !== id), id] });

  const actions = (
    <>
      <button type="button" className="icon-btn" title="Recargar" aria-label="Recargar" onClick={reload}>
        <Icon name="refresh-cw" size={14} />
      </button>
      <button
        type="button"
        className="icon-btn"
        title="Abrir carpeta de plugins"
        aria-label="Abrir carpeta de plugins"
        onClick={() => void api2.pluginsFolder().catch(() => {})}
      >
        <Icon name="folder-open" size={14} />
      </button>
    </>
  );

  return (
    <PanelFrame title={label("plugins")} icon="puzzle" actions={actions} onClose={onClose}>
      {plugins === null ? (
        <Bars />
      ) : plugins.length === 0 ? (
        <div className="empty-note">No hay plugins. Copia uno en la carpeta de plugins.</div>
      ) : (
        <div className="plg-list">
          {plugins.map((p) => {
            const on = !disabled.includes(p.id);
            return (
              <PluginCard key={p.id} plugin={p} on={on} onToggle={(v) => setOn(p.id, v)} onOpen={() => on && setOpenId(p.id)} />
            );
          })}
        </div>
      )}
      <div className="tiny faint">{FOOTNOTE}</div>
    </PanelFrame>
  );
}
