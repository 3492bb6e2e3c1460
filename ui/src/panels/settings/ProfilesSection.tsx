// Section "Perfiles": island settings that apply while given apps are in front.
import { useState } from "react";
import type { ForegroundState, RunningApp } from "../../ipc";
import { islandApi } from "../../ipc/island";
import { placingMode, placingProfileId } from "../../island/shellStores";
import { useSettings, type Profile } from "../../store";
import { Slider, Toggle } from "../controls";
import { useInterval } from "../hooks";
import { Icon } from "../Icon";
import { ListEditor, Picker, Row, Segmented } from "./controls";
import { cleanTitles, hasMinecraftProfile, minecraftProfile, newProfile, replaceProfile } from "./logic";

function foregroundLine(fg: ForegroundState, profiles: readonly Profile[]): string {
  const active = fg.profile ? profiles.find((p) => p.id === fg.profile) : undefined;
  return (
    `Última app en primer plano: ${fg.name || fg.exe} (${fg.exe})` +
    (fg.fullscreen ? " · pantalla completa" : "") +
    " → " +
    (fg.profile ? `perfil «${active ? active.name : "?"}»` : "Normal")
  );
}

function RunningAppPicker({ profile, onAdd }: { profile: Profile; onAdd(exe: string): void }) {
  const [apps, setApps] = useState<RunningApp[]>([]);
  useInterval(() => {
    islandApi
      .runningApps()
      .then((list) => setApps(Array.isArray(list) ? list : []))
      .catch(() => setApps([]));
  }, 4000);
  const options = apps
    .filter((a) => !profile.apps.includes(a.exe))
    .map((a) => ({ value: `${a.exe}|${a.name}`, label: a.name, hint: a.exe }));
  return (
    <Picker
      value=""
      width={250}
      showValue={false}
      options={options}
      placeholder={options.length ? "Añadir una app abierta…" : "No hay otras apps abiertas"}
      onChange={(v) => onAdd(v.split("|")[0])}
    />
  );
}

function ProfileCard({
  profile,
  active,
  onChange,
  onDelete,
  onClose,
}: {
  profile: Profile;
  active: boolean;
  onChange(p: Profile): void;
  onDelete(): void;
  onClose(): void;
}) {
  const [confirm, setConfirm] = useState(false);
  const [titlesOpen, setTitlesOpen] = useState(false);
  const change = (part: Partial<Profile>) => onChange({ ...profile, ...part });
  const pos = profile.position;
  return (
    <div className="card set-profile" style={{ opacity: profile.enabled ? 1 : 0.6 }}>
      <div className="set-profile-head">
        <input
          className="field"
          value={profile.name}
          placeholder="Nombre del perfil"
          aria-label="Nombre del perfil"
          onChange={(e) => change({ name: e.currentTarget.value })}
        />
        {active ? <span className="set-badge">activo</span> : null}
        <Toggle on={profile.enabled} onChange={(on) => change({ enabled: on })} label="Activado" />
        <button
          type="button"
          className="icon-btn"
          title="Borrar perfil"
          aria-label="Borrar perfil"
          onClick={() => setConfirm(true)}
        >
          <Icon name="trash-2" size={14} />
        </button>
      </div>
      {confirm ? (
        <div className="set-confirm">
          <span>¿Borrar el perfil «{profile.name}»?</span>
          <button type="button" className="btn danger" onClick={onDelete}>
            Borrar
          </button>
          <button type="button" className="btn" onClick={() => setConfirm(false)}>
            Cancelar
          </button>
        </div>
      ) : null}
      <div className="small">Se activa cuando una de estas apps está en primer plano:</div>
      {profile.apps.length === 0 && profile.titles.length === 0 ? (
        <div className="set-warn small">⚠ Sin apps: este perfil nunca se activará. Añade una app abierta abajo.</div>
      ) : null}
      <RunningAppPicker profile={profile} onAdd={(exe) => change({ apps: [...profile.apps, exe] })} />
      <ListEditor
        list={profile.apps}
        onChange={(apps) => change({ apps })}
        placeholder="o escribe el ejecutable, p. ej. javaw.exe"
      />
      <button type="button" className="set-collapse small" onClick={() => setTitlesOpen((o) => !o)}>
        <Icon name={titlesOpen ? "chevron-down" : "chevron-right"} size={13} />
        Filtrar también por el título de la ventana (opcional)
      </button>
      {titlesOpen ? (
        <>
          <div className="faint small">
            Útil si varias apps usan el mismo ejecutable (p. ej. javaw.exe). Si pones palabras, el título debe contener
            alguna (p. ej. «Lunar Client», «Minecraft»).
          </div>
          <ListEditor
            list={profile.titles}
            onChange={(titles) => change({ titles: cleanTitles(titles) })}
            placeholder="palabra del título, p. ej. Minecraft"
          />
        </>
      ) : null}
      <Row
        label="Posición"
        hint={pos.anchor === "custom" ? `Colocada a mano (x = ${Math.round(pos.customX)} px)` : undefined}
      >
        <Segmented
          value={pos.anchor}
          options={[
            ["left", "Izq."],
            ["center", "Centro"],
            ["right", "Der."],
            ["custom", "A mano"],
          ]}
          onChange={(v) => change({ position: { ...pos, anchor: v } })}
        />
      </Row>
      <Row
        label="Colocar arrastrando"
        hint="Se cierra Ajustes: arrastra la isla y suéltala donde la quieras para este perfil"
      >
        <button
          type="button"
          className="btn"
          onClick={() => {
            placingProfileId.set(profile.id);
            placingMode.set(true);
            onClose();
          }}
        >
          Colocar
        </button>
      </Row>
      <Row label={`Separación superior · ${pos.marginTop}px`}>
        <Slider
          min={0}
          max={60}
          step={1}
          value={pos.marginTop}
          onChange={(v) => change({ position: { ...pos, marginTop: v } })}
        />
      </Row>
      <Row label="En pantalla completa">
        <Segmented
          value={profile.fullscreen}
          options={[
            ["show", "Mostrar"],
            ["hide", "Ocultar"],
          ]}
          onChange={(v) => change({ fullscreen: v })}
        />
      </Row>
      <Row label="Modo gamer en este perfil" hint="Consumo del PC siempre visible mientras usas esta app">
        <Toggle on={profile.gamer} onChange={(on) => change({ gamer: on })} />
      </Row>
    </div>
  );
}

export function ProfilesSection({ lastExe, onClose }: { lastExe: string; onClose(): void }) {
  const { settings, update } = useSettings();
  const [fg, setFg] = useState<ForegroundState | null>(null);
  useInterval(() => {
    islandApi
      .foreground()
      .then((f) => setFg(f))
      .catch(() => {});
  }, 2000);
  const profiles = settings.profiles;
  const activeId = fg?.profile ?? null;
  const setProfiles = (fn: (list: Profile[]) => Profile[]) => update((s) => ({ ...s, profiles: fn(s.profiles) }));

  return (
    <>
      {fg?.exe ? <div className="small set-note">{foregroundLine(fg, profiles)}</div> : null}
      <div className="card set-profile">
        <div className="set-profile-head">
          <strong>Normal</strong>
          {activeId === null ? <span className="set-badge">activo</span> : null}
        </div>
        <div className="small faint">
          Sin modificar: la isla usa tu configuración de Posición, Aplicaciones y Rendimiento. Se usa siempre que la app
          en primer plano no tenga perfil.
        </div>
      </div>
      {profiles.map((p) => (
        <ProfileCard
          key={p.id}
          profile={p}
          active={p.id === activeId}
          onChange={(changed) => setProfiles((list) => replaceProfile(list, changed))}
          onDelete={() => setProfiles((list) => list.filter((x) => x.id !== p.id))}
          onClose={onClose}
        />
      ))}
      <div className="set-buttons">
        {!hasMinecraftProfile(profiles) ? (
          <button
            type="button"
            className="btn"
            onClick={() => update((s) => ({ ...s, profiles: [...s.profiles, minecraftProfile(s)] }))}
          >
            Perfil Minecraft
          </button>
        ) : null}
        <button
          type="button"
          className="btn"
          onClick={() => update((s) => ({ ...s, profiles: [...s.profiles, newProfile(s, fg, lastExe)] }))}
        >
          Nuevo perfil
        </button>
      </div>
      <div className="faint small set-note">
        Si un juego tapa la isla en pantalla completa, activa en el juego «Borderless Fullscreen» / «Pantalla completa
        sin bordes» (en Lunar Client: Ajustes → Borderless Fullscreen). En pantalla completa exclusiva Windows no deja
        dibujar ninguna ventana encima.
      </div>
    </>
  );
}
