// Output and microphone volume and mute, and the default device of each side.
import { useEffect, useState } from "react";
import { errorText, type AudioDevice, type AudioState, type VolumeEvent } from "../../ipc";
import { devicesApi, devicesEvents } from "../../ipc/devices";
import { Slider } from "../controls";
import { useEvent } from "../hooks";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./devices.css";

export function deviceIcon(kind: AudioDevice["kind"]): string {
  if (kind === "headphones" || kind === "headset") return "headphones";
  if (kind === "microphone") return "mic";
  return "speaker";
}

const level = (value: number) => Math.round(value * 100);

export default function AudioPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [state, setState] = useState<AudioState | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [tab, setTab] = useState<"out" | "in">("out");

  const refresh = () =>
    devicesApi.audioState().then(
      (s) => setState(s),
      () => {},
    );

  useEffect(() => {
    devicesApi.audioState().then(
      (s) => setState(s),
      (e) => setLoadError(errorText(e)),
    );
  }, []);
  useEvent<AudioState>(devicesEvents.audioDevices, (s) => setState(s));
  useEvent<VolumeEvent>(devicesEvents.volume, (v) =>
    setState((s) => (s ? { ...s, volume: v.volume, muted: v.muted } : s)),
  );

  const body = (() => {
    if (!state) return <div className="empty-note">{loadError ?? "Cargando…"}</div>;
    const shownVolume = state.muted ? 0 : state.volume;
    const shownMic = state.micMuted ? 0 : state.micVolume;
    const devices = tab === "out" ? state.outputs : state.inputs;
    const ignore = () => {};
    return (
      <>
        <div className="card">
          <div className="dev-row">
            <button
              type="button"
              className="icon-btn"
              title={state.muted ? "Activar sonido" : "Silenciar"}
              aria-label={state.muted ? "Activar sonido" : "Silenciar"}
              onClick={() => devicesApi.setMute(!state.muted, false).then(refresh, ignore)}
            >
              <Icon name={state.muted ? "volume-x" : "volume-2"} size={16} />
            </button>
            <Slider
              label="Volumen"
              value={shownVolume}
              onChange={(v) => {
                const wasMuted = state.muted;
                setState({ ...state, volume: v, muted: false });
                devicesApi.setVolume(v, false).catch(ignore);
                if (wasMuted) devicesApi.setMute(false, false).catch(ignore);
              }}
            />
            <span className="status-level mono">{level(shownVolume)}</span>
          </div>
          <div className="dev-row">
            <button
              type="button"
              className="icon-btn"
              title={state.micMuted ? "Activar micrófono" : "Silenciar micrófono"}
              aria-label={state.micMuted ? "Activar micrófono" : "Silenciar micrófono"}
              onClick={() => devicesApi.setMute(!state.micMuted, true).then(refresh, ignore)}
            >
              <Icon name={state.micMuted ? "mic-off" : "mic"} size={16} />
            </button>
            <Slider
              label="Micrófono"
              value={shownMic}
              onChange={(v) => {
                setState({ ...state, micVolume: v });
                devicesApi.setVolume(v, true).catch(ignore);
              }}
            />
            <span className="status-level mono">{level(shownMic)}</span>
          </div>
        </div>
        <div>
          <div className="tabs">
            <button type="button" className={"chip" + (tab === "out" ? " on" : "")} onClick={() => setTab("out")}>
              Salida ({state.outputs.length})
            </button>
            <button type="button" className={"chip" + (tab === "in" ? " on" : "")} onClick={() => setTab("in")}>
              Entrada ({state.inputs.length})
            </button>
          </div>
          {devices.length === 0 ? <div className="empty-note">Sin dispositivos</div> : null}
          {devices.map((d) => (
            <button
              key={d.id}
              type="button"
              className="list-row status-device"
              data-device={d.id}
              onClick={() => {
                if (d.isDefault) return;
                setSwitchError(null);
                devicesApi.setDefaultDevice(d.id).then(refresh, (e) => setSwitchError(errorText(e)));
              }}
            >
              <Icon name={deviceIcon(d.kind)} size={15} />
              <span className="dev-name">{d.name}</span>
              {d.isDefault ? <Icon name="check" size={15} className="tone-ok" /> : null}
            </button>
          ))}
          {switchError ? <div className="status-error">{switchError}</div> : null}
        </div>
        <div className="status-footer">
          {"Batería de auriculares: " +
            label("notAvailable").toLowerCase() +
            " (en Linux no se lee de PulseAudio ni de BlueZ)."}
        </div>
      </>
    );
  })();

  return (
    <PanelFrame title={label("audio")} icon="volume-2" onClose={onClose}>
      {body}
    </PanelFrame>
  );
}
