// A project of several files: a tree, the selected file's code, a preview
// and the whole project as one ZIP in Downloads.
import { ChevronDown, ChevronRight, Download, FileCode2, Folder } from "lucide-react";
import { useState } from "react";
import { errorText } from "../../ipc";
import { SAVED_FOLDER_TEXT, saveProjectZip } from "../actions";
import { CopyButton } from "../CopyButton";
import { CodeLines } from "../CodeLines";
import { PreviewView } from "../PreviewView";
import { buildTree, projectName, projectPreview, type TreeFolder } from "./projectTree";
import type { BlockViewProps, ProjectFileBlock } from "../types";

function Tree({
  folder,
  depth,
  files,
  selected,
  select,
  closed,
  toggle,
}: {
  folder: TreeFolder;
  depth: number;
  files: ProjectFileBlock[];
  selected: number;
  select(i: number): void;
  closed: Set<string>;
  toggle(path: string): void;
}) {
  const pad = { paddingLeft: 8 + 12 * depth };
  return (
    <>
      {folder.folders.map((sub) => (
        <div key={sub.path}>
          <button type="button" className="rich-tree-row" style={pad} onClick={() => toggle(sub.path)}>
            {closed.has(sub.path) ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
            <Folder size={12} aria-hidden /> {sub.name}
          </button>
          {!closed.has(sub.path) && (
            <Tree folder={sub} depth={depth + 1} {...{ files, selected, select, closed, toggle }} />
          )}
        </div>
      ))}
      {folder.files.map((file) => (
        <button
          key={file.index}
          type="button"
          className={"rich-tree-row" + (file.index === selected ? " selected" : "")}
          style={pad}
          onClick={() => select(file.index)}
        >
          <FileCode2 size={12} aria-hidden /> {file.name}
          {files[file.index].loading && <span className="rich-dot" />}
        </button>
      ))}
    </>
  );
}

export function ProjectBlock({ block }: BlockViewProps) {
  const files = (block.meta.files as ProjectFileBlock[]) ?? [];
  const [selected, setSelected] = useState(0);
  const [closed, setClosed] = useState<Set<string>>(new Set());
  const [showPreview, setShowPreview] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const ready = block.state === "ready";
  const preview = ready ? projectPreview(files) : null;
  const toggle = (path: string) =>
    setClosed((c) => {
      const next = new Set(c);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });
  const current = files[selected] ?? files[0];
  const saveZip = () => {
    setStatus(null);
    saveProjectZip(
      projectName(files),
      files.map((f) => ({ path: f.path, content: f.content })),
    ).then(
      () => setStatus(`ZIP guardado en ${SAVED_FOLDER_TEXT}`),
      (e) => setStatus(errorText(e)),
    );
  };
  return (
    <div className="rich-card rich-project-block">
      <div className="rich-card-head">
        <span className="grow">Proyecto · {files.length} archivos</span>
        {!ready && <span className="rich-dot" title="Generando" />}
        {preview && (
          <>
            <button
              type="button"
              className={"rich-btn" + (showPreview ? "" : " primary")}
              onClick={() => setShowPreview(false)}
            >
              Código
            </button>
            <button
              type="button"
              className={"rich-btn" + (showPreview ? " primary" : "")}
              onClick={() => setShowPreview(true)}
            >
              Vista previa
            </button>
          </>
        )}
      </div>
      {showPreview && preview ? (
        <PreviewView source={preview} />
      ) : (
        <div className="rich-project">
          <div className="rich-project-tree">
            <Tree
              folder={buildTree(files)}
              depth={0}
              files={files}
              selected={selected}
              select={setSelected}
              closed={closed}
              toggle={toggle}
            />
          </div>
          <div className="rich-project-main">
            {current && <CodeLines code={current.content} lang={current.lang} numbers />}
          </div>
        </div>
      )}
      <div className="rich-card-foot">
        <button type="button" className="rich-btn" onClick={saveZip} disabled={!ready}>
          <Download size={12} aria-hidden /> Descargar ZIP
        </button>
        {current && <CopyButton text={current.content} />}
        {status && <span className="rich-note">{status}</span>}
      </div>
    </div>
  );
}
