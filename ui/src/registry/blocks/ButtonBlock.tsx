// A row of buttons; what each press does is decided by decideBlockAction.
import { ArrowUpRight } from "lucide-react";
import { useState } from "react";
import { copyText, decideBlockAction, openUrl, panelExists, type ButtonItem } from "../actions";
import { Confirm } from "../Confirm";
import type { BlockActions, BlockViewProps } from "../types";
import { buttonItems } from "./buttonItems";

export function ButtonRow({ items, actions }: { items: ButtonItem[]; actions: BlockActions }) {
  const [note, setNote] = useState("");
  const [confirm, setConfirm] = useState<{ question: string; url: string } | null>(null);
  const press = (item: ButtonItem) => {
    const decision = decideBlockAction(item, panelExists);
    setNote("");
    setConfirm(null);
    switch (decision.kind) {
      case "send":
        void actions.send(decision.text);
        return;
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
