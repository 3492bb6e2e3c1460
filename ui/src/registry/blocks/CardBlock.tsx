// A card: image, title, subtitle, text, a link and up to four buttons.
import { openUrl } from "../actions";
import { InlineText } from "../InlineText";
import { InvalidBlock } from "../InvalidBlock";
import { parseLenientJson } from "../lenientJson";
import { safeUrl, urlHost } from "../safeUrl";
import type { BlockViewProps } from "../types";
import { ButtonRow } from "./ButtonBlock";
import { buttonItems } from "./buttonItems";

export function CardBlock({ block, actions }: BlockViewProps) {
  if (block.state === "loading") return <div className="rich-waiting">…</div>;
  const parsed = parseLenientJson(block.content);
  if (!parsed.ok || !parsed.value || typeof parsed.value !== "object" || Array.isArray(parsed.value))
    return <InvalidBlock what="la tarjeta" error={parsed.ok ? "no es un objeto" : parsed.error} raw={block.content} />;
  const card = parsed.value as Record<string, unknown>;
  const text = (k: string) => (typeof card[k] === "string" ? (card[k] as string) : "");
  const image = text("image") ? safeUrl(text("image"), true) : null;
  const link = text("link") ? safeUrl(text("link")) : null;
  const buttons = Array.isArray(card.buttons) ? buttonItems(JSON.stringify(card.buttons)).slice(0, 4) : [];
  return (
    <div className="rich-card">
      {image && <img className="rich-card-image" src={image} alt="" loading="lazy" referrerPolicy="no-referrer" />}
      <div className="rich-card-body">
        {text("title") && <div className="rich-card-title">{text("title")}</div>}
        {text("subtitle") && <div className="rich-note">{text("subtitle")}</div>}
        {text("body") && (
          <div>
            <InlineText text={text("body")} />
          </div>
        )}
        {link && (
          <button type="button" className="rich-link" title={link} onClick={() => void openUrl(link).catch(() => {})}>
            {urlHost(link)}
          </button>
        )}
        {buttons.length > 0 && <ButtonRow items={buttons} actions={actions} />}
      </div>
    </div>
  );
}
