// The card of a linked page, opened in the browser.
import { openUrl } from "../actions";
import { InvalidBlock } from "../InvalidBlock";
import { safeUrl } from "../safeUrl";
import type { BlockViewProps } from "../types";

export function LinkBlock({ block }: BlockViewProps) {
  const url = safeUrl(block.content);
  if (!url) return <InvalidBlock what="el enlace" error="la dirección no es segura (solo https)" raw={block.content} />;
  const parsed = new URL(url);
  const host = parsed.host.replace(/^www\./, "");
  return (
    <button
      type="button"
      className="rich-card rich-link-card"
      title={url}
      onClick={() => void openUrl(url).catch(() => {})}
    >
      <div className="rich-card-title">{String(block.meta.label || host)}</div>
      <div className="rich-note">
        {parsed.host}
        {parsed.pathname !== "/" ? parsed.pathname : ""}
      </div>
    </button>
  );
}
