// Section "Venno AI": the assistant, its avatar, provider, model, key and
// memory. The key goes to the core's secret store only and is never read back.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../ipc";
import { aiApi } from "../../ipc/ai";
import { appApi } from "../../ipc/app";
import { Avatar, avatarStyles } from "../../avatar";
import { resolveVaultRoot } from "../../registry/notes";
import { aiProviders, useSettings } from "../../store";
import { Slider, Toggle } from "../controls";
import { Icon } from "../Icon";
import { Heading, Picker, Row, Segmented } from "./controls";
import {
  bareAddress,
  isChatModel,
  loadedStatus,
  orderByProbe,
  probeHint,
  probeStatus,
  type ProbeResult,
} from "./logic";
import { secretName } from "./secretName";

const OLLAMA_BASE = "http://127.0.0.1:11434";
const OPENAI_BASE = "https://api.openai.com/v1";

function KeyRow({
  name,
  stored,
  setStored,
}: {
  name: string;
  stored: boolean;
  setStored(name: string, has: boolean): void;
}) {
  const field = useRef<HTMLInputElement>(null);
  const [status, setStatus] = useState("");
  const save = (raw: string) => {
    if (field.current) field.current.value = "";
    const value = raw.trim();
    if (!value) return;
    aiApi
      .secretSet(name, value)
      .then(() => {
        setStored(name, true);
        setStatus("✓ Clave guardada y cifrada");
      })
      .catch((e) => setStatus(errorText(e)));
  };
  const hint = status || (stored ? "✓ Guardada y cifrada (se conserva al reiniciar)" : "No configurada");
  return (
    <Row label="API key" hint={hint}>
      <form
        className="set-key"
        onSubmit={(e) => {
          e.preventDefault();
          save(field.current?.value ?? "");
        }}
      >
        {/* Uncontrolled: the typed key lives only in the field until it is sent. */}
        <input
          ref={field}
          type="password"
          className="field"
          aria-label="API key"
          autoComplete="off"
          placeholder={stored ? "•••••••• guardada" : "Pegar clave"}
          onBlur={(e) => save(e.currentTarget.value)}
          onPaste={(e) => {
            const text = e.clipboardData.getData("text");
            if (!text.trim()) return;
            e.preventDefault();
            save(text);
          }}
        />
        <button type="submit" className="btn">
          Guardar
        </button>
        {stored ? (
          <button
            type="button"
            className="icon-btn"
            aria-label="Borrar clave"
            title="Borrar clave"
            onClick={() =>
              aiApi
                .secretDelete(name)
                .then(() => {
                  setStored(name, false);
                  setStatus("");
                })
                .catch((e) => setStatus(errorText(e)))
            }
          >
            <Icon name="trash-2" size={14} />
          </button>
        ) : null}
      </form>
    </Row>
  );
}

interface ModelState {
  models: string[];
  probes: Record<string, ProbeResult>;
  status: string;
  probing: boolean;
}

const emptyModels: ModelState = { models: [], probes: {}, status: "", probing: false };

export function AiSection({
  stored,
  setStored,
  open,
}: {
  stored: Record<string, boolean>;
  setStored(name: string, has: boolean): void;
  open(id: string): void;
}) {
  const { settings, update, patch } = useSettings();
  const { ai, memory } = settings;
  const avatar = ai.avatar;
  const provider = aiProviders.find((p) => p.id === ai.provider);
  const [m, setM] = useState<ModelState>(emptyModels);
  const merge = (part: Partial<ModelState>) => setM((old) => ({ ...old, ...part }));
  const setAvatar = (part: Partial<typeof avatar>) => patch("ai", { avatar: { ...avatar, ...part } });
  // Shown while the setting is empty: where the notes then go.
  const [defaultVault, setDefaultVault] = useState("");
  useEffect(() => {
    let live = true;
    resolveVaultRoot("").then(
      (path) => live && setDefaultVault(path),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const load = async (): Promise<string[]> => {
    const all = await aiApi.models(ai.provider, ai.baseUrl);
    const chat = all.filter(isChatModel);
    merge({ models: chat, status: loadedStatus(all.length, chat.length) });
    return chat;
  };
  const loadModels = () => {
    merge({ status: "Cargando…" });
    load().catch((e) => merge({ status: errorText(e) }));
  };
  const probe = async () => {
    merge({ probing: true, status: "Comprobando cada modelo con tu clave…" });
    try {
      const list = m.models.length ? m.models : await load();
      const results = await aiApi.probeModels(ai.provider, list);
      const probes = Object.fromEntries(results.map((r) => [r.model, r]));
      merge({ probes, models: orderByProbe(list, results), status: probeStatus(results) });
    } catch (e) {
      merge({ status: errorText(e) });
    } finally {
      merge({ probing: false });
    }
  };

  const modelOptions = [
    ...(provider?.model ? [{ value: "", label: `Automático (${provider.model})` }] : []),
    ...m.models.map((id) => ({ value: id, hint: probeHint(m.probes[id]) })),
  ];
  const keyName = secretName(ai.provider);

  return (
    <>
      <Row label="Activar Venno AI" hint="Muestra el avatar en la isla">
        <Toggle on={ai.enabled} onChange={(on) => patch("ai", { enabled: on })} />
      </Row>
      <Heading>Apariencia del avatar</Heading>
      <div className="set-avatars">
        {avatarStyles.map((st) => (
          <button
            key={st.id}
            type="button"
            className={"set-avatar" + (st.id === avatar.style ? " on" : "")}
            title={st.description}
            onClick={() => setAvatar({ style: st.id })}
          >
            <Avatar
              styleId={st.id}
              size={40}
              hue={avatar.hue}
              animation={st.id === avatar.style ? settings.animations.level : "off"}
            />
            <span className="small">{st.name}</span>
          </button>
        ))}
      </div>
      <Row label="Color (tono)" hint={avatar.hue === null ? "Original" : `${avatar.hue}°`}>
        <Slider min={0} max={360} step={5} value={avatar.hue ?? 0} onChange={(v) => setAvatar({ hue: v })} />
        <button type="button" className="btn" onClick={() => setAvatar({ hue: null })}>
          Original
        </button>
      </Row>
      <Row label={`Tamaño en la isla · ${avatar.size}px`}>
        <Slider min={18} max={32} step={1} value={avatar.size} onChange={(v) => setAvatar({ size: v })} />
      </Row>
      <Row label="Seguir el ratón con la mirada">
        <Toggle on={avatar.followMouse} onChange={(on) => setAvatar({ followMouse: on })} />
      </Row>
      <Row label={`Dormir tras ${avatar.sleepAfterMin} min sin actividad`}>
        <Slider
          min={0}
          max={30}
          step={1}
          value={avatar.sleepAfterMin}
          onChange={(v) => setAvatar({ sleepAfterMin: v })}
        />
      </Row>
      <Heading>Proveedor de IA</Heading>
      <Row label="Proveedor" hint={provider?.note}>
        <Picker
          value={ai.provider}
          searchable={false}
          label="Proveedor"
          options={[
            { value: "none", label: "Ninguno" },
            ...aiProviders.map((p) => ({
              value: p.id,
              label: p.name,
              hint: p.group === "paid" ? "de pago" : "gratis",
            })),
          ]}
          onChange={(id) => {
            if (id === ai.provider) return;
            setM(emptyModels);
            update((s) => ({ ...s, ai: { ...s.ai, provider: id, model: "" } }));
          }}
        />
      </Row>
      {provider ? (
        <>
          {provider.keyUrl ? (
            <Row
              label={provider.group === "local" ? "Descargar Ollama" : "Conseguir clave gratis"}
              hint={bareAddress(provider.keyUrl)}
            >
              <button type="button" className="btn" onClick={() => appApi.openUrl(provider.keyUrl!).catch(() => {})}>
                Abrir web
              </button>
            </Row>
          ) : null}
          <Row label="Modelo" hint={provider.model ? "Vacío = el mejor disponible" : "Obligatorio"}>
            <Picker
              value={ai.model}
              allowCustom
              label="Modelo"
              placeholder={provider.model || "nombre del modelo"}
              options={modelOptions}
              onChange={(v) => patch("ai", { model: v })}
            />
            <button type="button" className="btn" title="Consultar los modelos disponibles" onClick={loadModels}>
              Cargar modelos
            </button>
            {!["openai", "ollama", "anthropic"].includes(provider.id) ? (
              <button
                type="button"
                className="btn"
                title="Prueba cada modelo con tu clave y marca cuáles funcionan"
                disabled={m.probing}
                onClick={probe}
              >
                {m.probing ? "Comprobando…" : "Comprobar"}
              </button>
            ) : null}
          </Row>
          {m.status ? <div className="small set-note set-model-status">{m.status}</div> : null}
          {provider.id === "openai" || provider.id === "ollama" ? (
            <Row label="URL base">
              <input
                className="field"
                aria-label="URL base"
                value={ai.baseUrl}
                placeholder={provider.id === "ollama" ? OLLAMA_BASE : OPENAI_BASE}
                onChange={(e) => patch("ai", { baseUrl: e.currentTarget.value })}
              />
            </Row>
          ) : null}
          {provider.id === "anthropic" ? (
            <Row label="Esfuerzo" hint="Bajo = respuestas más rápidas">
              <Segmented
                value={ai.effort}
                options={[
                  ["low", "Bajo"],
                  ["medium", "Medio"],
                  ["high", "Alto"],
                ]}
                onChange={(v) => patch("ai", { effort: v })}
              />
            </Row>
          ) : null}
          {keyName ? <KeyRow key={keyName} name={keyName} stored={!!stored[keyName]} setStored={setStored} /> : null}
          <Heading>Memoria (vault de Obsidian)</Heading>
          <Row
            label="Carpeta del vault"
            hint={
              memory.vault ? "Las notas son archivos .md normales" : `Vacío = ${defaultVault || "la carpeta de datos"}`
            }
          >
            <input
              className="field"
              aria-label="Carpeta del vault"
              value={memory.vault}
              placeholder={defaultVault}
              onChange={(e) => patch("memory", { vault: e.currentTarget.value })}
            />
            <button type="button" className="btn" onClick={() => open("memory")}>
              Ver
            </button>
          </Row>
          <Row label="Venno AI usa sus recuerdos en el chat">
            <Toggle on={memory.useInChat} onChange={(on) => patch("memory", { useInChat: on })} />
          </Row>
          <Row
            label="Dictado: enviar al terminar de hablar"
            hint="Si está apagado, lo dictado se escribe en el cuadro y tú lo envías"
          >
            <Toggle on={ai.voiceAutoSend} onChange={(on) => patch("ai", { voiceAutoSend: on })} />
          </Row>
          <Row label="Guardar historial del chat">
            <Toggle
              on={ai.keepHistory}
              onChange={(on) => {
                patch("ai", { keepHistory: on });
                if (!on) localStorage.removeItem("venno.ai.history");
              }}
            />
          </Row>
          <div className="set-persona">
            <div className="set-row-label">Personalidad (prompt del sistema)</div>
            <textarea
              className="field"
              rows={3}
              aria-label="Personalidad (prompt del sistema)"
              value={ai.persona}
              onChange={(e) => patch("ai", { persona: e.currentTarget.value })}
            />
          </div>
        </>
      ) : null}
      <div className="faint small set-note">
        Los mensajes solo van al proveedor elegido cuando escribes en el chat. La clave nunca sale del núcleo hacia la
        interfaz.
      </div>
    </>
  );
}
