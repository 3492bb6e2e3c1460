// A plugin a reply proposes; nothing is installed without the user's "Sí".
import { useState } from "react";
import { errorText, invoke } from "../../ipc";
import { PERMISSION_LABELS } from "../../panels/plugins/bridge";
import { copyText } from "../actions";
import { CodeLines } from "../CodeLines";
import { Confirm } from "../Confirm";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { asObject, asString, parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";

export const permissionLabel = (p: string) =>
  Object.prototype.hasOwnProperty.call(PERMISSION_LABELS, p) ? PERMISSION_LABELS[p] : `${p} (no permitido)`;

export function PluginBlock({ block, actions }: BlockViewProps) {
  const [code, setCode] = useState(false);
  const [asking, setAsking] = useState(false);
  const [status, setStatus] = useState("");
  const [installed, setInstalled] = useState(false);
  if (block.state === "loading") return <Waiting text="Creando plugin…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el plugin" error={parsed.error} raw={block.content} />;
  const v = asObject(parsed.value);
  const manifest = asObject(v.manifest);
  const html = asString(v.html);
  if (!asString(manifest.id) || !asString(manifest.name) || !html)
    return (
      <InvalidBlock what="el plugin" error={'faltan "manifest.id", "manifest.name" o "html"'} raw={block.content} />
    );
  const permissions = Array.isArray(manifest.permissions) ? manifest.permissions.map(String) : [];
  const name = asString(manifest.name);
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">Plugin</span>
        <button type="button" className="rich-btn" onClick={() => setCode((c) => !c)}>
          Ver código
        </button>
      </div>
      {code ? (
        <CodeLines code={html} lang="html" numbers />
      ) : (
        <div className="rich-card-body">
          <div className="rich-card-title">
            {name}{" "}
            <span className="rich-note">
              v{asString(manifest.version) || "1.0.0"} · {asString(manifest.id)}
            </span>
          </div>
          {asString(manifest.description) && <div>{asString(manifest.description)}</div>}
          <div className="rich-note">
            {permissions.length ? permissions.map(permissionLabel).join(" · ") : "Sin permisos"}
          </div>
        </div>
      )}
      <div className="rich-card-foot">
        <button
          type="button"
          className="rich-btn"
          onClick={() => void copyText(JSON.stringify(manifest, null, 2)).catch(() => {})}
        >
          Copiar manifest
        </button>
        {installed ? (
          <button type="button" className="rich-btn primary" onClick={() => actions.open("plugins")}>
            Abrir plugins
          </button>
        ) : (
          <button type="button" className="rich-btn primary" onClick={() => setAsking(true)}>
            Instalar plugin
          </button>
        )}
        {status && <span className="rich-note">{status}</span>}
      </div>
      {asking && (
        <Confirm
          question={`¿Instalar "${name}"? Se ejecutará aislado y solo con los permisos indicados.`}
          onYes={() => {
            setAsking(false);
            invoke("plugin_install", { manifest, html }).then(
              () => {
                setInstalled(true);
                setStatus("Instalado. Ábrelo desde el panel de plugins.");
              },
              (e) => setStatus(errorText(e)),
            );
          }}
          onNo={() => setAsking(false)}
        />
      )}
    </div>
  );
}
