// The conversation: user bubbles, replies through the rich-content renderer
// (the last fresh one typed out), and the thinking bubble while waiting.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { baseName } from "../../paths";
import { RichMessage, type BlockActions } from "../../registry";
import type { ChatEntry } from "./entries";
import { shownPrefix, tokensShown, typeoutPlan } from "./typeout";

export const GREETING =
  "¡Hola! Soy **Venno AI**. Pregúntame lo que quieras, suéltame un archivo encima para que te lo explique o escribe `/tarea …` para crear una tarea y `/recuerda …` para guardarlo en mi memoria.";

function TypingReply({
  text,
  actions,
  onDone,
  onGrow,
}: {
  text: string;
  actions: BlockActions;
  onDone(): void;
  onGrow(): void;
}) {
  const plan = useMemo(() => typeoutPlan(text), [text]);
  const [count, setCount] = useState(0);
  const done = useRef(onDone);
  done.current = onDone;
  useEffect(() => {
    let start: number | null = null;
    let raf = requestAnimationFrame(function frame(t) {
      start ??= t;
      const shown = tokensShown(plan, t - start);
      setCount(shown);
      if (shown >= plan.tokens.length) done.current();
      else raf = requestAnimationFrame(frame);
    });
    return () => cancelAnimationFrame(raf);
  }, [plan]);
  const grow = useRef(onGrow);
  grow.current = onGrow;
  useEffect(() => grow.current(), [count]);
  return (
    <div className="chat-typing" title="Clic para verlo entero" onClick={() => done.current()}>
      <RichMessage text={shownPrefix(plan, count)} streaming actions={actions} />
    </div>
  );
}

const Entry = memo(function Entry({
  entry,
  last,
  actions,
}: {
  entry: ChatEntry;
  last: boolean;
  actions: BlockActions;
}) {
  if (entry.role === "user") {
    return (
      <div className="chat-msg user">
        {entry.files?.length ? (
          <div className="chat-files">📎 {entry.files.map((f) => baseName(f)).join(", ")}</div>
        ) : null}
        <div className="chat-user-text">{entry.content}</div>
      </div>
    );
  }
  return (
    <div className={"chat-msg assistant" + (entry.error ? " error" : "") + (last ? " last" : "")}>
      <RichMessage text={entry.content} actions={actions} />
    </div>
  );
});

export function Thread({
  entries,
  busy,
  actions,
  onTyped,
}: {
  entries: ChatEntry[];
  busy: boolean;
  actions: BlockActions;
  onTyped(): void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const lastAssistant = entries.map((e) => e.role).lastIndexOf("assistant");
  const typing = entries.length > 0 && entries[entries.length - 1].fresh === true && !entries[entries.length - 1].error;

  useEffect(() => {
    const el = box.current;
    el?.scrollTo?.({ top: el.scrollHeight, behavior: "smooth" });
  }, [entries, busy]);
  const follow = () => {
    const el = box.current;
    if (el) el.scrollTop = el.scrollHeight;
  };

  return (
    <div className="chat-thread" ref={box}>
      {entries.length === 0 ? (
        <div className="chat-msg assistant greeting">
          <RichMessage text={GREETING} actions={actions} />
        </div>
      ) : null}
      {entries.map((entry, i) =>
        typing && i === entries.length - 1 ? (
          <div key={i} className={"chat-msg assistant last" + (entry.local ? " local" : "")}>
            <TypingReply text={entry.content} actions={actions} onDone={onTyped} onGrow={follow} />
          </div>
        ) : (
          <Entry key={i} entry={entry} last={i === lastAssistant} actions={actions} />
        ),
      )}
      {busy ? (
        <div className="chat-thinking" aria-label="Pensando">
          {[0, 1, 2, 3, 4].map((i) => (
            <span key={i} style={{ animationDelay: `${i * 0.12}s` }} />
          ))}
        </div>
      ) : null}
    </div>
  );
}
