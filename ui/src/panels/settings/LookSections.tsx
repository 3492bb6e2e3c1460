// Sections "Apariencia" and "Posición y tamaño".
import { placingMode } from "../../island/shellStores";
import { useSettings } from "../../store";
import { Slider } from "../controls";
import { Row, Segmented } from "./controls";
import { withPositionReset } from "./logic";

const themes = [
  ["black", "Black Classic"],
  ["liquid", "Liquid Glass"],
  ["appcolors", "App Colors"],
  ["minimal", "Minimalist"],
  ["custom", "Personalizado"],
] as const;

export function AppearanceSection() {
  const { settings, set, patch } = useSettings();
  const { theme } = settings;
  return (
    <>
      <Row label="Tema">
        <select
          className="field"
          aria-label="Tema"
          value={theme.id}
          onChange={(e) => patch("theme", { id: e.currentTarget.value as typeof theme.id })}
        >
          {themes.map(([id, name]) => (
            <option key={id} value={id}>
              {name}
            </option>
          ))}
        </select>
      </Row>
      {theme.id === "liquid" ? (
        <Row label="Opacidad del cristal">
          <Slider
            min={0.3}
            max={0.95}
            step={0.01}
            value={theme.glassOpacity}
            onChange={(v) => patch("theme", { glassOpacity: v })}
          />
        </Row>
      ) : null}
      <Row label="Color de acento">
        <input
          type="color"
          aria-label="Color de acento"
          value={theme.accent}
          onChange={(e) => patch("theme", { accent: e.currentTarget.value })}
        />
      </Row>
      <Row label="Color de música">
        <input
          type="color"
          aria-label="Color de música"
          value={theme.musicColor}
          onChange={(e) => patch("theme", { musicColor: e.currentTarget.value })}
        />
      </Row>
      <Row label="Color de Venno AI">
        <input
          type="color"
          aria-label="Color de Venno AI"
          value={theme.aiColor}
          onChange={(e) => patch("theme", { aiColor: e.currentTarget.value })}
        />
      </Row>
      <Row label="Forma" hint="Flotante o pegada al borde superior (estilo notch)">
        <Segmented
          value={settings.shape}
          options={[
            ["floating", "Flotante"],
            ["notch", "Notch"],
          ]}
          onChange={(v) => set("shape", v)}
        />
      </Row>
      <Row label="Animaciones">
        <Segmented
          value={settings.animations.level}
          options={[
            ["full", "Completas"],
            ["reduced", "Reducidas"],
            ["off", "No"],
          ]}
          onChange={(v) => patch("animations", { level: v })}
        />
      </Row>
      <Row label="En reposo mostrar">
        <Segmented
          value={settings.idle.content}
          options={[
            ["none", "Nada"],
            ["clock", "Hora"],
          ]}
          onChange={(v) => patch("idle", { content: v })}
        />
      </Row>
      <Row label="Idioma">
        <Segmented
          value={settings.language}
          options={[
            ["es", "Español"],
            ["en", "English"],
          ]}
          onChange={(v) => set("language", v)}
        />
      </Row>
    </>
  );
}

export function PositionSection({ onClose }: { onClose(): void }) {
  const { settings, patch, update } = useSettings();
  const { position, size } = settings;
  return (
    <>
      <Row label="Posición">
        <Segmented
          value={position.anchor}
          options={[
            ["left", "Izquierda"],
            ["center", "Centro"],
            ["right", "Derecha"],
            ["custom", "Personal"],
          ]}
          onChange={(v) => patch("position", { anchor: v })}
        />
      </Row>
      <Row label="Colocar arrastrando" hint="Arrastra la isla en horizontal y suéltala">
        <button
          type="button"
          className="btn"
          onClick={() => {
            placingMode.set(true);
            onClose();
          }}
        >
          Colocar
        </button>
      </Row>
      <Row label={`Margen superior · ${position.marginTop}px`}>
        <Slider
          min={0}
          max={60}
          step={1}
          value={position.marginTop}
          onChange={(v) => patch("position", { marginTop: v })}
        />
      </Row>
      <Row label={`Margen horizontal · ${position.marginX}px`}>
        <Slider
          min={0}
          max={400}
          step={2}
          value={position.marginX}
          onChange={(v) => patch("position", { marginX: v })}
        />
      </Row>
      <Row label="Monitor" hint="0 = principal">
        <input
          type="number"
          className="field set-num"
          aria-label="Monitor"
          min={0}
          max={8}
          value={position.monitor}
          onChange={(e) => {
            const n = parseInt(e.currentTarget.value, 10);
            patch("position", { monitor: Math.max(0, Number.isNaN(n) ? 0 : n) });
          }}
        />
      </Row>
      <Row label="Tamaño">
        <Segmented
          value={size.preset}
          options={[
            ["xs", "XS"],
            ["s", "S"],
            ["m", "M"],
            ["l", "L"],
            ["custom", "Pers."],
          ]}
          onChange={(v) => patch("size", { preset: v })}
        />
      </Row>
      {size.preset === "custom" ? (
        <Row label={`Escala · ${size.scale.toFixed(2)}×`}>
          <Slider min={0.7} max={1.4} step={0.01} value={size.scale} onChange={(v) => patch("size", { scale: v })} />
        </Row>
      ) : null}
      <Row label={`Anchura en reposo · ${size.idleWidth}px`}>
        <Slider min={60} max={260} step={2} value={size.idleWidth} onChange={(v) => patch("size", { idleWidth: v })} />
      </Row>
      <Row label={`Altura · ${size.idleHeight}px`}>
        <Slider min={24} max={48} step={1} value={size.idleHeight} onChange={(v) => patch("size", { idleHeight: v })} />
      </Row>
      <Row label={`Radio de esquinas · ${size.radius}px`}>
        <Slider min={4} max={30} step={1} value={size.radius} onChange={(v) => patch("size", { radius: v })} />
      </Row>
      <Row label={`Separación de iconos · ${size.iconGap}px`}>
        <Slider min={0} max={16} step={1} value={size.iconGap} onChange={(v) => patch("size", { iconGap: v })} />
      </Row>
      <Row label="Restablecer posición y tamaño">
        <button type="button" className="btn" onClick={() => update(withPositionReset)}>
          Restablecer
        </button>
      </Row>
    </>
  );
}
