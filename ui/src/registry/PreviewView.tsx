// A preview: the built document goes to the core's preview server and shows
// in a sandboxed frame loaded from the loopback address. Nothing of it runs
// in the island's own page.
import { Code2, Copy, Expand, Maximize2, Minimize2, RefreshCw, Shrink } from "lucide-react";
import { useEffect, useEffectEvent, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "../ipc";
import { panelSizeOverride } from "../panels/panel";
import { copyText } from "./actions";
import { buildPreviewDocument, type PreviewSource } from "./previewDocument";

type PanelSize = { w: number; h: number };
const FULL_SIZE: PanelSize = { w: 900, h: 640 };

let runtimeText: Promise<string> | undefined;
/** The vendored component runtime, loaded on the first component preview. */
function componentRuntime(): Promise<string> {
  runtimeText ??= import("./preview/generated/runtime.js?raw").then((m) => m.default as string);
  return runtimeText;
}

export function PreviewView({ source, onShowCode }: { source: PreviewSource; onShowCode?: () => void }) {
  const [address, setAddress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [documentText, setDocumentText] = useState("");
  const [reloads, setReloads] = useState(0);
  const [tall, setTall] = useState(false);
  const [full, setFull] = useState(false);
  const key = useMemo(() => JSON.stringify(source), [source]);

  // The source is compared by its JSON text: an equal one made anew shows the same page.
  const newestSource = useEffectEvent(() => source);
  useEffect(() => {
    const shown = newestSource();
    let live = true;
    setAddress(null);
    setError(null);
    (async () => {
      const runtime = shown.component ? await componentRuntime() : "";
      const html = buildPreviewDocument(shown, runtime);
      if (live) setDocumentText(html);
      const url = await invoke<string>("sandbox_put", { html, kind: "preview" });
      if (live) setAddress(url);
    })().catch((e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [key, reloads]);

  // Full screen borrows the panel's size and gives back the one it found
  // (the chat may be enlarged), unless something else changed it meanwhile.
  const borrowed = useRef<{ mine: PanelSize; found: PanelSize | null } | null>(null);
  const giveBack = () => {
    const b = borrowed.current;
    borrowed.current = null;
    if (b && panelSizeOverride.get() === b.mine) panelSizeOverride.set(b.found);
  };
  const toggleFull = () => {
    if (full) giveBack();
    else {
      const mine = { ...FULL_SIZE };
      borrowed.current = { mine, found: panelSizeOverride.get() };
      panelSizeOverride.set(mine);
    }
    setFull(!full);
  };
  useEffect(() => giveBack, []);

  return (
    <div className="rich-card rich-preview">
      <div className="rich-card-head">
        <span className="grow">Vista previa · aislada</span>
        {onShowCode && (
          <button type="button" className="rich-btn" onClick={onShowCode}>
            <Code2 size={12} aria-hidden /> Ver código
          </button>
        )}
        <button
          type="button"
          className="rich-icon-btn"
          title="Recargar"
          aria-label="Recargar"
          onClick={() => setReloads((n) => n + 1)}
        >
          <RefreshCw size={13} aria-hidden />
        </button>
        <button
          type="button"
          className="rich-icon-btn"
          title={tall ? "Contraer" : "Expandir"}
          aria-label={tall ? "Contraer" : "Expandir"}
          onClick={() => setTall((t) => !t)}
        >
          {tall ? <Shrink size={13} aria-hidden /> : <Expand size={13} aria-hidden />}
        </button>
        <button
          type="button"
          className="rich-icon-btn"
          title={full ? "Salir de pantalla completa" : "Pantalla completa"}
          aria-label={full ? "Salir de pantalla completa" : "Pantalla completa"}
          onClick={toggleFull}
        >
          {full ? <Minimize2 size={13} aria-hidden /> : <Maximize2 size={13} aria-hidden />}
        </button>
        <button
          type="button"
          className="rich-icon-btn"
          title="Copiar documento"
          aria-label="Copiar documento"
          onClick={() => void copyText(documentText).catch(() => {})}
        >
          <Copy size={13} aria-hidden />
        </button>
      </div>
      {error !== null ? (
        <div className="rich-card-body rich-invalid-title">{error}</div>
      ) : address === null ? (
        <div className="rich-card-body rich-waiting">Preparando vista previa…</div>
      ) : (
        <iframe
          className={"rich-frame" + (tall ? " tall" : "")}
          title="Vista previa"
          src={address}
          sandbox="allow-scripts allow-forms allow-modals"
          referrerPolicy="no-referrer"
        />
      )}
    </div>
  );
}
