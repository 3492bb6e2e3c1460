// A memory a reply proposes; nothing is saved to the vault without the user's "Sí".
import { useState } from "react";
import { errorText } from "../../ipc";
import { createMemoryNote, resolveVaultRoot } from "../notes";
import { useSettings } from "../../store";
import { Confirm } from "../Confirm";
import { InlineText } from "../InlineText";
import { InvalidBlock, Waiting } from "../InvalidBlock";
import { asObject, asString, parseLenientJson } from "../lenientJson";
import type { BlockViewProps } from "../types";

export function MemoryBlock({ block, actions }: BlockViewProps) {
  const { settings } = useSettings();
  const [asking, setAsking] = useState(false);
  const [status, setStatus] = useState("");
  const [saved, setSaved] = useState(false);
  if (block.state === "loading") return <Waiting text="Preparando recuerdo…" />;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok) return <InvalidBlock what="el recuerdo" error={parsed.error} raw={block.content} />;
  const v = asObject(parsed.value);
  const title = asString(v.title);
  const content = asString(v.content);
  if (!title || !content)
    return <InvalidBlock what="el recuerdo" error={'necesita "title" y "content"'} raw={block.content} />;
  const links = Array.isArray(v.links) ? v.links.map(String) : [];
  const tags = Array.isArray(v.tags) ? v.tags.map(String) : [];
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <span className="grow">Recuerdo</span>
      </div>
      <div className="rich-card-body">
        <div className="rich-card-title">{title}</div>
        <div>
          <InlineText text={content} />
        </div>
        {(links.length > 0 || tags.length > 0) && (
          <div className="rich-note">{[...links.map((l) => `[[${l}]]`), ...tags.map((t) => `#${t}`)].join(" ")}</div>
        )}
      </div>
      <div className="rich-card-foot">
        {saved ? (
          <button type="button" className="rich-btn primary" onClick={() => actions.open("memory")}>
            Ver memoria
          </button>
        ) : (
          <button type="button" className="rich-btn primary" onClick={() => setAsking(true)}>
            Guardar en memoria
          </button>
        )}
        {status && <span className="rich-note">{status}</span>}
      </div>
      {asking && (
        <Confirm
          question="¿Guardar este recuerdo en tu vault (carpeta Memoria IA)?"
          onYes={() => {
            setAsking(false);
            resolveVaultRoot(settings.memory.vault)
              .then((root) => createMemoryNote(root, { title, content, links, tags }))
              .then(
                (id) => {
                  setSaved(true);
                  setStatus(`Guardado en ${id}`);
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
