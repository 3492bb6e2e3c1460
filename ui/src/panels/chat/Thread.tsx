// The conversation: user bubbles, replies through the rich-content renderer
// (the last fresh one typed out), and the thinking bubble while waiting.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLatest } from "../../lib/useLatest";
import { baseName } from "../../paths";
import { RichMessage, type BlockActions } from "../../registry";
import type { ChatEntry } from "./entries";
import { shownPrefix, tokensShown, typeoutPlan } from "./typeout";

export const GREETING =
  "¡Hola! Soy **Venno AI**. Pregúntame lo que quieras, suéltame un archivo encima para que te lo explique o escribe `/tarea …` para crear una tarea y `/recuerda …` para guardarlo en mi memoria.";

/**
 * A reply. The last fresh one types out: a growing prefix drawn in streaming
 * mode, then the whole text, in the same tree, so the blocks drawn while it
 * typed stay as they are instead of being drawn again.
 */
const AssistantEntry = memo(function AssistantEntry({
  entry,
  last,
  typing,
  actions,
  onDone,
  onGrow,
}: {
  entry: ChatEntry;
  last: boolean;
  typing: boolean;
  actions: BlockActions;
  onDone(): void;
  onGrow(): void;
}) {
  const plan = useMemo(() => (typing ? typeoutPlan(entry.content) : null), [typing, entry.content]);
  const [count, setCount] = useState(0);
  const done = useLatest(onDone);
  const grow = useLatest(onGrow);
  useEffect(() => {
    if (!plan) return;
    let start: number | null = null;
    let raf = requestAnimationFrame(function frame(t) {
      start ??= t;
      const shown = tokensShown(plan, t - start);
      setCount(shown);
      if (shown >= plan.tokens.length) done.current();
      else raf = requestAnimationFrame(frame);
    });
    return () => cancelAnimationFrame(raf);
  }, [plan, done]);
  useEffect(() => {
    if (plan) grow.current();
  }, [plan, count, grow]);
  const className =
    "chat-msg assistant" + (entry.error ? " error" : "") + (entry.local ? " local" : "") + (last ? " last" : "");
  return (
    <div className={className}>
      <div
        className={plan ? "chat-typing" : "chat-reply"}
        title={plan ? "Clic para verlo entero" : undefined}
        onClick={plan ? () => done.current() : undefined}
      >
        <RichMessage
          text={plan ? shownPrefix(plan, count) : entry.content}
          streaming={plan !== null}
          actions={actions}
        />
      </div>
    </div>
  );
});

const UserEntry = memo(function UserEntry({ entry }: { entry: ChatEntry }) {
  return (
    <div className="chat-msg user">
      {entry.files?.length ? (
        <div className="chat-files">📎 {entry.files.map((f) => baseName(f)).join(", ")}</div>
      ) : null}
      <div className="chat-user-text">{entry.content}</div>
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
  const follow = useCallback(() => {
    const el = box.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);

  return (
    <div className="chat-thread" ref={box}>
      {entries.length === 0 ? (
        <div className="chat-msg assistant greeting">
          <RichMessage text={GREETING} actions={actions} />
        </div>
      ) : null}
      {entries.map((entry, i) =>
        entry.role === "user" ? (
          <UserEntry key={i} entry={entry} />
        ) : (
          <AssistantEntry
            key={i}
            entry={entry}
            last={i === lastAssistant}
            typing={typing && i === entries.length - 1}
            actions={actions}
            onDone={onTyped}
            onGrow={follow}
          />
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
