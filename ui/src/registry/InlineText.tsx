// Draws one line of the inline grammar. Text is text: nothing here builds markup.
import { useMemo, type ReactNode } from "react";
import { openUrl } from "./actions";
import { parseInline, type Inline } from "./inline";
import { Formula } from "./math";

function Link({ href, children }: { href: string; children: ReactNode }) {
  // A button, not an anchor: the web view itself never follows a reply's address.
  return (
    <button type="button" className="rich-link" title={href} onClick={() => void openUrl(href).catch(() => {})}>
      {children}
    </button>
  );
}

function draw(tokens: Inline[], key = ""): ReactNode[] {
  return tokens.map((token, k) => {
    const id = key + k;
    switch (token.t) {
      case "text":
        return token.v;
      case "code":
        return (
          <code key={id} className="rich-inline-code">
            {token.v}
          </code>
        );
      case "math":
        return <Formula key={id} tex={token.v} display={false} />;
      case "bold":
        return <strong key={id}>{draw(token.c, id + ".")}</strong>;
      case "italic":
        return <em key={id}>{draw(token.c, id + ".")}</em>;
      case "strike":
        return <s key={id}>{draw(token.c, id + ".")}</s>;
      case "underline":
        return <u key={id}>{draw(token.c, id + ".")}</u>;
      case "link":
        return (
          <Link key={id} href={token.href}>
            {token.label}
          </Link>
        );
      case "url":
        return (
          <Link key={id} href={token.href}>
            {token.label}
          </Link>
        );
    }
  });
}

export function InlineText({ text }: { text: string }) {
  const tokens = useMemo(() => parseInline(text), [text]);
  return <>{draw(tokens)}</>;
}

/** Several lines, each through the inline grammar, separated by line breaks. */
export function InlineLines({ text }: { text: string }) {
  const lines = text.split("\n");
  return (
    <>
      {lines.map((line, k) => (
        <span key={k}>
          {k > 0 && <br />}
          <InlineText text={line} />
        </span>
      ))}
    </>
  );
}

/** Several lines, each a row of its own through the inline grammar. */
export function InlineRows({ text }: { text: string }) {
  return (
    <>
      {text.split("\n").map((line, k) => (
        <div key={k} className="rich-row">
          <InlineText text={line} />
        </div>
      ))}
    </>
  );
}
