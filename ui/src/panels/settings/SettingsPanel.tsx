// The settings panel: a navigation column of eleven sections and the chosen
// section's rows. Every control writes through useSettings.
import { useEffect, useState } from "react";
import { invoke } from "../../ipc";
import { aiApi } from "../../ipc/ai";
import { appApi } from "../../ipc/app";
import { islandApi } from "../../ipc/island";
import { aiProviders } from "../../store";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import type { PanelProps } from "../panel";
import { AiSection } from "./AiSection";
import { AboutSection } from "./AboutSection";
import { AppearanceSection, PositionSection } from "./LookSections";
import { AppsSection, HoverSection, MusicSection } from "./IslandSections";
import { NotificationsSection, PerformanceSection, PrivacySection } from "./SystemSections";
import { ProfilesSection } from "./ProfilesSection";
import { secretName } from "./secretName";
import "./settings.css";

export const sections = [
  ["appearance", "Apariencia", "palette"],
  ["position", "Posición y tamaño", "move"],
  ["profiles", "Perfiles", "layers"],
  ["hover", "Iconos (hover)", "layout-grid"],
  ["apps", "Aplicaciones", "app-window"],
  ["music", "Música", "eighth-note"],
  ["ai", "Venno AI", "bot"],
  ["notifications", "Notificaciones", "bell"],
  ["privacy", "Privacidad", "shield"],
  ["performance", "Rendimiento e inicio", "gauge"],
  ["about", "Acerca de", "info"],
] as const;

export type SectionId = (typeof sections)[number][0];

/** What the panel asks once when it opens. */
export interface OpeningFacts {
  autostart: boolean | null;
  lastExe: string;
  workingSet: number | null;
  stored: Record<string, boolean>;
}

function useOpeningFacts() {
  const [facts, setFacts] = useState<OpeningFacts>({ autostart: null, lastExe: "", workingSet: null, stored: {} });
  useEffect(() => {
    let alive = true;
    const merge = (part: Partial<OpeningFacts>) => alive && setFacts((f) => ({ ...f, ...part }));
    const names = aiProviders.map((p) => secretName(p.id)).filter((n): n is string => n !== null);
    Promise.all(names.map((n) => aiApi.secretHas(n).then((has) => [n, has] as const)))
      .then((pairs) => merge({ stored: Object.fromEntries(pairs) }))
      .catch(() => {});
    invoke<boolean>("plugin:autostart|is_enabled")
      .then((on) => merge({ autostart: on }))
      .catch(() => {});
    islandApi
      .foreground()
      .then((f) => merge({ lastExe: f?.exe ?? "" }))
      .catch(() => {});
    appApi
      .processStats()
      .then((s) => merge({ workingSet: s.workingSet }))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);
  return [facts, setFacts] as const;
}

export default function SettingsPanel({ onClose, open }: PanelProps) {
  const label = useLabels();
  const [section, setSection] = useState<SectionId>("appearance");
  const [facts, setFacts] = useOpeningFacts();
  const current = sections.find((s) => s[0] === section)!;

  const body = (() => {
    switch (section) {
      case "appearance":
        return <AppearanceSection />;
      case "position":
        return <PositionSection onClose={onClose} />;
      case "profiles":
        return <ProfilesSection lastExe={facts.lastExe} onClose={onClose} />;
      case "hover":
        return <HoverSection />;
      case "apps":
        return <AppsSection lastExe={facts.lastExe} />;
      case "music":
        return <MusicSection />;
      case "ai":
        return (
          <AiSection
            stored={facts.stored}
            setStored={(name, has) => setFacts((f) => ({ ...f, stored: { ...f.stored, [name]: has } }))}
            open={open}
          />
        );
      case "notifications":
        return <NotificationsSection />;
      case "privacy":
        return <PrivacySection />;
      case "performance":
        return (
          <PerformanceSection
            autostart={facts.autostart}
            setAutostart={(on) => setFacts((f) => ({ ...f, autostart: on }))}
            workingSet={facts.workingSet}
          />
        );
      case "about":
        return <AboutSection onClose={onClose} />;
    }
  })();

  return (
    <div className="set-panel">
      <nav className="set-nav">
        <div className="set-nav-head">
          <Icon name="sparkles" size={15} className="accent" />
          <span>{label("settings")}</span>
        </div>
        {sections.map(([id, text, icon]) => (
          <button
            key={id}
            type="button"
            className={"set-nav-btn" + (id === section ? " on" : "")}
            aria-current={id === section ? "page" : undefined}
            onClick={() => setSection(id)}
          >
            <Icon name={icon} size={15} />
            <span>{text}</span>
          </button>
        ))}
      </nav>
      <div className="set-main">
        <div className="set-head">
          <div className="set-title">{current[1]}</div>
          <button
            type="button"
            className="icon-btn"
            title={label("close")}
            aria-label={label("close")}
            onClick={onClose}
          >
            <Icon name="x" size={16} />
          </button>
        </div>
        <div className="set-body" key={section}>
          {body}
        </div>
      </div>
    </div>
  );
}
