// A row of buttons; what each press does is decided by decideBlockAction.
import { ArrowUpRight } from "lucide-react";
import { useRef, useState } from "react";
import { copyText, decideBlockAction, openUrl, panelExists, type ButtonItem } from "../actions";
import { Confirm } from "../Confirm";
import type { BlockActions, BlockViewProps } from "../types";
import { buttonItems } from "./buttonItems";

export function ButtonRow({ items, actions }: { items: ButtonItem[]; actions: BlockActions }) {
  const [note, setNote] = useState("");
  const [confirm, setConfirm] = useState<{ question: string; url: string } | null>(null);
  // Like a sent form, the row is spent while its message waits to go out and
  // for its reply: the second click of a double click would otherwise be held
  // and sent after the first.
  const [sending, setSending] = useState(false);
  const spent = useRef(false);
  const press = (item: ButtonItem) => {
    if (spent.current) return;
    const decision = decideBlockAction(item, panelExists);
    setNote("");
    setConfirm(null);
    switch (decision.kind) {
      case "send": {
        spent.current = true;
        setSending(true);
        const done = () => {
          spent.current = false;
          setSending(false);
        };
        actions.send(decision.text).then(done, done);
        return;
      }
      case "open":
        return actions.open(decision.id);
      case "copy":
        void copyText(decision.text).then(
          () => {
            setNote(decision.note);
            setTimeout(() => setNote(""), decision.ms);
          },
          () => {},
        );
        return;
      case "confirm":
        return setConfirm({ question: decision.question, url: decision.url });
      case "note":
        return setNote(decision.note);
    }
  };
  return (
    <div className="rich-buttons">
      <div className="rich-button-row">
        {items.map((item, k) => (
          <button
            key={k}
            type="button"
            className={"rich-btn" + (k === 0 || item.style === "primary" ? " primary" : "")}
            disabled={sending}
            onClick={() => press(item)}
          >
            {item.label}
            {item.action === "url" && <ArrowUpRight size={12} aria-hidden />}
          </button>
        ))}
      </div>
      {confirm && (
        <Confirm
          question={confirm.question}
          onYes={() => {
            setConfirm(null);
            void openUrl(confirm.url).catch(() => {});
          }}
          onNo={() => setConfirm(null)}
        />
      )}
      {note && <div className="rich-note">{note}</div>}
    </div>
  );
}

export function ButtonBlock({ block, actions }: BlockViewProps) {
  if (block.state === "loading") return null;
  const items = buttonItems(block.content);
  if (!items.length) return null;
  return <ButtonRow items={items} actions={actions} />;
}
