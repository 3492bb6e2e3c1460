// The host: parses a reply or a note and draws each block with its view,
// each inside a guard, redrawing only blocks whose content, state or meta
// changed (so a reply typed out frame by frame redraws its last block).
import { Component, memo, useMemo, type ReactNode } from "react";
import { parseRichText } from "./parse";
import type { BlockActions, ContentBlock } from "./types";
import { noActions } from "./types";
import { viewOf } from "./blockViews";
import "./rich.css";

class BlockGuard extends Component<{ content: string; children: ReactNode }, { error: string | null }> {
  state = { error: null as string | null };
  static getDerivedStateFromError(e: unknown) {
    return { error: e instanceof Error ? e.message : String(e) };
  }
  componentDidUpdate(prev: { content: string }) {
    if (prev.content !== this.props.content && this.state.error !== null) this.setState({ error: null });
  }
  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="rich-invalid" role="note">
        <div className="rich-invalid-title">No se pudo mostrar este bloque: {this.state.error}</div>
        <pre className="rich-invalid-raw">{this.props.content.slice(0, 1500)}</pre>
      </div>
    );
  }
}

function sameBlock(a: { block: ContentBlock }, b: { block: ContentBlock }) {
  return (
    a.block.type === b.block.type &&
    a.block.content === b.block.content &&
    a.block.state === b.block.state &&
    JSON.stringify(a.block.meta) === JSON.stringify(b.block.meta)
  );
}

const Block = memo(function Block({ block, actions }: { block: ContentBlock; actions: BlockActions }) {
  const View = viewOf(block.type);
  return (
    <div className="rich-block" data-block={block.type}>
      <BlockGuard content={block.content}>
        <View block={block} actions={actions} />
      </BlockGuard>
    </div>
  );
}, sameBlock);

export function RichMessage({
  text,
  streaming = false,
  actions = noActions,
}: {
  text: string;
  streaming?: boolean;
  actions?: BlockActions;
}) {
  const blocks = useMemo(() => parseRichText(text, streaming), [text, streaming]);
  return (
    <div className="rich-message">
      {blocks.map((block) => (
        <Block key={block.id} block={block} actions={actions} />
      ))}
    </div>
  );
}
