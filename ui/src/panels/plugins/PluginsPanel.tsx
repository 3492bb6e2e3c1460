// The user's plugins: listed from the plugins folder, switched on and off,
// and run one at a time in a sandboxed frame of the loopback preview server,
// talking to the island only through the plugin bridge.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { PluginManifest } from "../../ipc";
import { pluginsApi } from "../../ipc/plugins";
import { permissionsText } from "./bridge";
import { usePluginBridge } from "./usePluginBridge";
import { usePluginList } from "./usePluginList";
import { loadPluginPage, type PluginPage } from "./pluginPage";
import { useSettings } from "../../store";
import { Toggle } from "../controls";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./PluginsPanel.css";

const FOOTNOTE =
  "Los plugins se ejecutan aislados (sin acceso al sistema ni a internet) y solo pueden usar los permisos que declaran.";

// How long "Abrir" keeps the list while the page is on its way.
const LOADING_AFTER_MS = 100;

function Bars() {
  return (
    <div className="plg-bars" aria-busy="true">
      <span />
      <span />
      <span />
    </div>
  );
}

function PluginCard({
  plugin,
  on,
  onToggle,
  onPress,
  onOpen,
}: {
  plugin: PluginManifest;
  on: boolean;
  onToggle(on: boolean): void;
  /** The primary button went down on "Abrir". */
  onPress(): void;
  /** `pressed`: the click ends a press of the pointer (not a key). */
  onOpen(pressed: boolean): void;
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
        <button
          type="button"
          className="btn"
          disabled={!on}
          onPointerDown={(e) => e.button === 0 && onPress()}
          onClick={(e) => onOpen(e.detail > 0)}
        >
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

function PluginBody({ plugin, page }: { plugin: PluginManifest; page: PluginPage }) {
  const frame = useRef<HTMLIFrameElement>(null);
  usePluginBridge(frame, plugin, page.state === "ready", page.state === "ready" ? page.secret : "");
  return page.state === "loading" ? (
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
  );
}

function PluginTitle({ plugin, onBack }: { plugin: PluginManifest; onBack(): void }) {
  return (
    <span className="plg-title">
      <button type="button" className="icon-btn" title="Volver" aria-label="Volver" onClick={onBack}>
        <Icon name="chevron-left" size={16} />
      </button>
      <span>{plugin.name}</span>
    </span>
  );
}

export default function PluginsPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const { plugins, reload } = usePluginList();
  const [shown, setShown] = useState<{ id: string; page: PluginPage } | null>(null);
  // Bumped by every open, by "Volver" and on unmount: a page that arrives
  // for an earlier one is dropped.
  const opening = useRef(0);
  useEffect(() => () => void opening.current++, []);
  const disabled = settings.plugins.disabled;
  const opened = shown && plugins?.find((p) => p.id === shown.id);

  // The page is asked for as the pointer presses "Abrir", so the click that
  // ends the press, a good while later, finds its address ready; only that
  // click takes it, and any other open (a key, a script) asks on the click
  // itself. The frame is drawn in the same task as the address arrives. A
  // quick answer goes straight from the list to the frame: drawing the
  // loading bars first would hold the page's main thread, which both answers
  // and the frame's own loading wait on.
  const pressed = useRef<{ id: string; page: Promise<PluginPage> } | null>(null);
  const press = (id: string) => {
    pressed.current = { id, page: loadPluginPage(id) };
  };
  const open = (id: string, fromPress: boolean) => {
    const early = fromPress && pressed.current?.id === id ? pressed.current.page : null;
    pressed.current = null;
    const ticket = ++opening.current;
    const show = (page: PluginPage) => {
      if (opening.current === ticket) setShown({ id, page });
    };
    const slow = setTimeout(() => show({ state: "loading" }), LOADING_AFTER_MS);
    void (early ?? loadPluginPage(id)).then((page) => {
      clearTimeout(slow);
      flushSync(() => show(page));
    });
  };
  const back = () => {
    opening.current++;
    setShown(null);
  };

  // The same PanelFrame as the list's, so the switch only swaps its contents
  // instead of building a new frame whose rise-in animation would run while
  // the plugin's page loads on the same main thread.
  if (shown && opened)
    return (
      <PanelFrame title={<PluginTitle plugin={opened} onBack={back} />} onClose={onClose} bodyClass="plg-body">
        <PluginBody plugin={opened} page={shown.page} />
      </PanelFrame>
    );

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
        onClick={() => void pluginsApi.openFolder().catch(() => {})}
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
              <PluginCard
                key={p.id}
                plugin={p}
                on={on}
                onToggle={(v) => setOn(p.id, v)}
                onPress={() => on && press(p.id)}
                onOpen={(fromPress) => on && open(p.id, fromPress)}
              />
            );
          })}
        </div>
      )}
      <div className="tiny faint">{FOOTNOTE}</div>
    </PanelFrame>
  );
}
