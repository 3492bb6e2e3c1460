// The copy button of the block heads, showing a tick for a moment once copied.
import { Check, Copy } from "lucide-react";
import { useState } from "react";
import { copyText } from "./actions";

export function useCopied(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const copy = (text: string) => {
    void copyText(text).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1200);
      },
      () => {},
    );
  };
  return [copied, copy];
}

export function CopyButton({ text }: { text: string }) {
  const [copied, copy] = useCopied();
  return (
    <button type="button" className="rich-icon-btn" title="Copiar" aria-label="Copiar" onClick={() => copy(text)}>
      {copied ? <Check size={13} aria-hidden /> : <Copy size={13} aria-hidden />}
    </button>
  );
}
