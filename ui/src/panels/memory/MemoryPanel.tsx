// The notes vault as the assistant's memory: the whole vault drawn as a graph
// of neurons and synapses, with a sheet to read, edit, write and delete notes.
import { useMemo, useState } from "react";
import { errorText } from "../../ipc";
import { filesApi } from "../../ipc/files";
import { isMemoryNote, obsidianOpen } from "../../registry/notes";
import { useSettings } from "../../store";
import { Icon } from "../Icon";
import { useLabels } from "../labels";
import { linkCount } from "./graph";
import { MemoryGraph } from "./MemoryGraph";
import { NoteSheet } from "./NoteSheet";
import { useVault } from "./useVault";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import "./MemoryPanel.css";

export default function MemoryPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const { settings, patch } = useSettings();
  const vault = useVault(settings.memory.vault);
  const [selected, setSelected] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [search, setSearch] = useState("");

  const memoryCount = useMemo(() => vault.notes.filter(isMemoryNote).length, [vault.notes]);
  const links = useMemo(() => linkCount(vault.notes), [vault.notes]);
  const open = (id: string | null) => {
    if (vault.root) obsidianOpen(vault.root, id).catch((e) => vault.showError(errorText(e)));
  };

  return (
    <PanelFrame
      title={label("memory")}
      icon="brain-circuit"
      onClose={onClose}
      bodyClass="mem-body"
      actions={
        <>
          <input
            className="field mem-search"
            placeholder="Buscar neurona…"
            aria-label="Buscar neurona…"
            value={search}
            onChange={(e) => setSearch(e.currentTarget.value)}
          />
          <button
            type="button"
            className="icon-btn"
            title="Nuevo recuerdo"
            aria-label="Nuevo recuerdo"
            onClick={() => {
              setCreating(true);
              setSelected(null);
            }}
          >
            <Icon name="plus" size={15} />
          </button>
          <button type="button" className="icon-btn" title="Recargar" aria-label="Recargar" onClick={vault.reload}>
            <Icon name="refresh-cw" size={14} />
          </button>
          <button
            type="button"
            className="icon-btn"
            title="Abrir en Obsidian"
            aria-label="Abrir en Obsidian"
            onClick={() => open(null)}
          >
            <Icon name="folder-open" size={14} />
          </button>
        </>
      }
    >
      <div className="mem-stage">
        <MemoryGraph
          notes={vault.notes}
          selectedId={selected}
          search={search.trim()}
          level={settings.animations.level}
          onSelect={(id) => {
            setSelected(id);
            if (id) setCreating(false);
          }}
          onOpen={(id) => open(id)}
        />
        {vault.scanned && vault.notes.length === 0 && !vault.error ? (
          <div className="mem-empty small faint">
            El vault está vacío. Crea un recuerdo con + o pide a Venno AI que recuerde algo.
          </div>
        ) : null}
        {vault.error ? (
          <div className="mem-error-over small" role="alert">
            {vault.error}
          </div>
        ) : null}
        <div className="mem-legend tiny">
          <span>
            <i style={{ background: "var(--ai)" }} />
            Memoria IA · {memoryCount}
          </span>
          <span>
            <i style={{ background: "var(--accent)" }} />
            Venno Island
          </span>
          <span>
            <i style={{ background: "var(--ok)" }} />
            Diario
          </span>
          <span className="mem-count">
            {vault.notes.length} neuronas · {links} sinapsis
          </span>
        </div>
        <button
          type="button"
          className="mem-path tiny"
          title="Abrir la carpeta del vault"
          onClick={() => {
            if (vault.root) filesApi.open(vault.root).catch(() => {});
          }}
        >
          {vault.root || "…"}
        </button>
        {selected !== null || creating ? (
          <NoteSheet
            key={selected ?? "\n"}
            root={vault.root}
            id={selected}
            onClose={() => {
              setSelected(null);
              setCreating(false);
            }}
            onChanged={(id) => {
              setSelected(id);
              setCreating(false);
              vault.rescan();
            }}
          />
        ) : null}
      </div>
      <label className="mem-use small">
        <input
          type="checkbox"
          checked={settings.memory.useInChat}
          onChange={(e) => patch("memory", { useInChat: e.currentTarget.checked })}
        />
        Venno AI usa estos recuerdos en el chat
      </label>
    </PanelFrame>
  );
}
