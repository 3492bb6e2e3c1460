// Sections "Iconos (hover)", "Aplicaciones" and "Música".
import { useState } from "react";
import type { MediaSession } from "../../ipc";
import { mediaApi } from "../../ipc/media";
import { hoverIconChoices, useSettings } from "../../store";
import { Slider, Toggle } from "../controls";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { panelInfo } from "../panel";
import { ListEditor, Row, Segmented } from "./controls";
import { moveIcon, toggleIn } from "./logic";

export function HoverSection() {
  const { settings, patch } = useSettings();
  const label = useLabels();
  const { hover } = settings;
  const lines = hover.icons.map((id, index) => ({ id, index, panel: panelInfo(id) })).filter((l) => l.panel);
  const last = lines.length - 1;
  return (
    <>
      <Row label="Mostrar iconos al pasar el ratón">
        <Toggle on={hover.enabled} onChange={(on) => patch("hover", { enabled: on })} />
      </Row>
      <Row label={`Tamaño de icono · ${hover.iconSize}px`}>
        <Slider min={14} max={24} step={1} value={hover.iconSize} onChange={(v) => patch("hover", { iconSize: v })} />
      </Row>
      <div className="small set-note">Orden y visibilidad (los primeros aparecen a la izquierda):</div>
      <div className="set-hover-list">
        {lines.map(({ id, index, panel }, line) => {
          const hidden = hover.hidden.includes(id);
          return (
            <div key={id} className="list-row set-hover-line" style={{ opacity: hidden ? 0.5 : 1 }} data-id={id}>
              <Icon name={panel!.icon} size={15} />
              <span className="set-hover-name">{label(panel!.label)}</span>
              <button
                type="button"
                className="icon-btn"
                aria-label="Subir"
                disabled={line === 0}
                onClick={() => patch("hover", { icons: moveIcon(hover.icons, index, -1) })}
              >
                <Icon name="arrow-up" size={13} />
              </button>
              <button
                type="button"
                className="icon-btn"
                aria-label="Bajar"
                disabled={line === last}
                onClick={() => patch("hover", { icons: moveIcon(hover.icons, index, 1) })}
              >
                <Icon name="arrow-down" size={13} />
              </button>
              <button
                type="button"
                className="icon-btn"
                aria-label={hidden ? "Mostrar" : "Ocultar"}
                onClick={() => patch("hover", { hidden: toggleIn(hover.hidden, id) })}
              >
                <Icon name={hidden ? "eye-off" : "eye"} size={13} />
              </button>
              <button
                type="button"
                className="icon-btn"
                aria-label="Quitar"
                onClick={() => patch("hover", { icons: hover.icons.filter((x) => x !== id) })}
              >
                <Icon name="trash-2" size={13} />
              </button>
            </div>
          );
        })}
      </div>
      <div className="set-chips">
        {hoverIconChoices
          .filter((id) => !hover.icons.includes(id))
          .map((id) => {
            const panel = panelInfo(id);
            const text = panel ? label(panel.label) : id;
            return (
              <button
                key={id}
                type="button"
                className="chip"
                onClick={() => patch("hover", { icons: [...hover.icons, id] })}
              >
                + {text}
              </button>
            );
          })}
      </div>
    </>
  );
}

export function AppsSection({ lastExe }: { lastExe: string }) {
  const { settings, patch } = useSettings();
  const { overlay } = settings;
  return (
    <>
      <Row label="Mostrar la isla">
        <Segmented
          value={overlay.mode}
          options={[
            ["always", "Siempre"],
            ["only", "Solo en…"],
            ["except", "Ocultar en…"],
          ]}
          onChange={(v) => patch("overlay", { mode: v })}
        />
      </Row>
      {overlay.mode !== "always" ? (
        <ListEditor
          list={overlay.apps}
          onChange={(apps) => patch("overlay", { apps })}
          placeholder="ejecutable, p. ej. chrome.exe"
        />
      ) : null}
      <Row label="Ocultar en pantalla completa" hint="Juegos, vídeos, presentaciones">
        <Toggle on={overlay.hideFullscreen} onChange={(on) => patch("overlay", { hideFullscreen: on })} />
      </Row>
      {overlay.hideFullscreen ? (
        <>
          <div className="small set-note">Mantener visible en pantalla completa en:</div>
          <ListEditor
            list={overlay.keepVisible}
            onChange={(keepVisible) => patch("overlay", { keepVisible })}
            placeholder="p. ej. javaw.exe (Minecraft)"
          />
        </>
      ) : null}
      {lastExe ? <div className="faint small set-note">Última app activa detectada: {lastExe}</div> : null}
    </>
  );
}

export function MusicSection() {
  const { settings, patch } = useSettings();
  const [sessions, setSessions] = useState<MediaSession[] | null>(null);
  return (
    <>
      <Row label="Fuente principal" hint="Venno Music, vía MPRIS, los controles multimedia de Linux">
        <span className="set-badge">Venno Music</span>
      </Row>
      <Row label="Mostrar otros reproductores" hint="Navegador u otras apps cuando Venno Music no suena">
        <Toggle on={settings.music.allowOtherPlayers} onChange={(on) => patch("music", { allowOtherPlayers: on })} />
      </Row>
      <Row label="Sesiones multimedia detectadas">
        <button
          type="button"
          className="btn"
          onClick={() =>
            mediaApi
              .sessions()
              .then((list) => setSessions(Array.isArray(list) ? list : []))
              .catch(() => setSessions([]))
          }
        >
          Detectar
        </button>
      </Row>
      {sessions !== null ? (
        sessions.length === 0 ? (
          <div className="faint small set-note">Ninguna sesión activa.</div>
        ) : (
          sessions.map((s, i) => (
            <div key={i} className="list-row small">
              <span className="faint">{s.source}</span> <span>{s.title}</span>
              {s.playing ? <span className="set-badge">▶</span> : null}
            </div>
          ))
        )
      ) : null}
    </>
  );
}
