// A terminal transcript: prompts set apart, copied without them, never run.
import { SquareTerminal } from "lucide-react";
import { CopyButton } from "../CopyButton";
import type { BlockViewProps } from "../types";

const PROMPT = /^(PS [^>]*>|\$|>)\s?/;

export function stripPrompts(text: string): string {
  return text
    .split("\n")
    .map((l) => l.replace(PROMPT, ""))
    .join("\n");
}

export function TerminalBlock({ block, actions }: BlockViewProps) {
  return (
    <div className="rich-card">
      <div className="rich-card-head">
        <SquareTerminal size={13} aria-hidden />
        <span className="grow">Terminal</span>
        <button
          type="button"
          className="rich-btn"
          title="Abrir la terminal de la isla"
          onClick={() => actions.open("terminal")}
        >
          Abrir
        </button>
        <CopyButton text={stripPrompts(block.content)} />
      </div>
      <pre className="rich-code">
        {block.content.split("\n").map((l, k) => {
          const m = PROMPT.exec(l);
          return (
            <div key={k} className="rich-code-row">
              <span className="rich-code-text">
                {m ? (
                  <>
                    <span className="rich-prompt">{m[0]}</span>
                    <strong>{l.slice(m[0].length)}</strong>
                  </>
                ) : (
                  l
                )}
              </span>
            </div>
          );
        })}
      </pre>
      <div className="rich-card-foot">Solo es texto: nada se ejecuta automáticamente.</div>
    </div>
  );
}
