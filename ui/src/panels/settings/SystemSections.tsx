// Sections "Notificaciones", "Privacidad" and "Rendimiento e inicio".
import { invoke } from "../../ipc";
import { appApi } from "../../ipc/app";
import { clipboardApi } from "../../ipc/clipboard";
import { useSettings } from "../../store";
import { Slider, Toggle } from "../controls";
import { formatBytes } from "../format";
import { Row } from "./controls";
import { withLowPower } from "./logic";

export function NotificationsSection() {
  const { settings, patch } = useSettings();
  const { notifications, priorities } = settings;
  return (
    <>
      <Row label="No molestar">
        <Toggle on={notifications.dnd} onChange={(on) => patch("notifications", { dnd: on })} />
      </Row>
      <Row label="Horario de silencio" hint="Las notificaciones de prioridad alta sí se muestran">
        <input
          type="time"
          className="field"
          aria-label="Desde"
          value={notifications.quietFrom}
          onChange={(e) => patch("notifications", { quietFrom: e.currentTarget.value })}
        />
        <span className="faint">–</span>
        <input
          type="time"
          className="field"
          aria-label="Hasta"
          value={notifications.quietTo}
          onChange={(e) => patch("notifications", { quietTo: e.currentTarget.value })}
        />
      </Row>
      <Row label="Las notificaciones interrumpen la actividad">
        <Toggle
          on={priorities.notificationsInterrupt}
          onChange={(on) => patch("priorities", { notificationsInterrupt: on })}
        />
      </Row>
      <Row label="Mostrar el volumen al cambiarlo">
        <Toggle on={priorities.volumeInterrupts} onChange={(on) => patch("priorities", { volumeInterrupts: on })} />
      </Row>
      <Row label="Apps silenciadas">
        <span className="small">{notifications.muted.length ? notifications.muted.join(", ") : "Ninguna"}</span>
      </Row>
    </>
  );
}

export function PrivacySection() {
  const { settings, patch } = useSettings();
  const { clipboard } = settings;
  return (
    <>
      <Row label="Historial del portapapeles">
        <Toggle on={clipboard.enabled} onChange={(on) => patch("clipboard", { enabled: on })} />
      </Row>
      <Row label="Pausar historial">
        <Toggle on={clipboard.paused} onChange={(on) => patch("clipboard", { paused: on })} />
      </Row>
      <Row label={`Elementos máximos · ${clipboard.maxItems}`}>
        <Slider
          min={20}
          max={1000}
          step={10}
          value={clipboard.maxItems}
          onChange={(v) => patch("clipboard", { maxItems: v })}
        />
      </Row>
      <Row label="Borrar todo el historial" hint="Incluye los fijados">
        <button type="button" className="btn danger" onClick={() => clipboardApi.clear(false).catch(() => {})}>
          Borrar
        </button>
      </Row>
      <Row label="Clima" hint="Solo con la ciudad que escribes; sin geolocalización">
        <Toggle on={settings.weather.enabled} onChange={(on) => patch("weather", { enabled: on })} />
      </Row>
      <div className="faint small set-note">
        Conexiones de Venno Island: letras (servicio de música de Venno y LRCLIB), clima (Open-Meteo), IA (solo el
        proveedor que elijas) y monitores (solo los destinos que añadas). Nada más sale del equipo.
      </div>
    </>
  );
}

export function PerformanceSection({
  autostart,
  setAutostart,
  workingSet,
}: {
  autostart: boolean | null;
  setAutostart(on: boolean): void;
  workingSet: number | null;
}) {
  const { settings, patch, update } = useSettings();
  const switchAutostart = (on: boolean) =>
    invoke(on ? "plugin:autostart|enable" : "plugin:autostart|disable")
      .then(() => setAutostart(on))
      .catch(() => {});
  return (
    <>
      <Row
        label="Modo gamer"
        hint="Consumo del PC siempre visible en la isla (ping, CPU, RAM, GPU, batería), también sobre juegos a pantalla completa en ventana sin bordes"
      >
        <Toggle on={settings.gamer.enabled} onChange={(on) => patch("gamer", { enabled: on })} />
      </Row>
      <Row label="Iniciar con Windows">
        {autostart === null ? (
          <span className="faint small">No disponible en desarrollo</span>
        ) : (
          <Toggle on={autostart} onChange={switchAutostart} label="Iniciar con Windows" />
        )}
      </Row>
      <Row label="Modo de bajo consumo" hint="Animaciones reducidas y monitores 3× más espaciados">
        <Toggle on={settings.performance.lowPower} onChange={(on) => update((s) => withLowPower(s, on))} />
      </Row>
      <Row label="Memoria del proceso principal" hint="WebView2 usa además sus propios procesos">
        <span className="small">{workingSet === null ? "—" : formatBytes(workingSet)}</span>
      </Row>
      <Row label="Salir de Venno Island">
        <button type="button" className="btn danger" onClick={() => appApi.quit().catch(() => {})}>
          Salir
        </button>
      </Row>
    </>
  );
}
