// Only the plugin's own page may use its bridge. A frame keeps its window when
// its page navigates it elsewhere, and every page the frame can hold (the
// preview server's pages, about:blank) is sandboxed alike, so neither the
// message's window nor its origin tells them apart. So the page the island
// hands the preview server starts with a small script that opens a channel
// of its own to the island, proved by a secret of this opening, and sends the
// page's requests over it; answers and pushes come back over it. A channel
// ends with the document that opened it, so a page the frame holds later has
// no way to the bridge, and nothing of it reaches that page.

/** 128 random bits in hexadecimal. */
export function pageSecret(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * Put before the plugin's own markup, so it runs before any script of the
 * plugin. It offers the island its channel with the secret, then removes
 * itself, so the secret is gone before the plugin's code runs. The plugin
 * keeps writing `parent.postMessage`: `parent` becomes a stand-in of the
 * island's window whose postMessage sends requests ({venno: 1}) over the
 * channel and anything else as before, and what comes over the channel is
 * dispatched as the window's message events, with the island's window as
 * their source (read as the stand-in, so `event.source === parent` holds).
 */
export function guardScript(secret: string): string {
  return `<script>(() => {
  const island = parent, channel = new MessageChannel(), own = channel.port1;
  const origin = location.ancestorOrigins?.[0] ?? "";
  const sourceOf = Object.getOwnPropertyDescriptor(MessageEvent.prototype, "source").get;
  const post = (data, ...rest) =>
    data !== null && typeof data === "object" && data.venno === 1
      ? own.postMessage(data, rest[1] || rest[0]?.transfer || [])
      : island.postMessage(data, ...rest);
  const standIn = new Proxy(island, {
    get(target, key) {
      if (key === "postMessage") return post;
      const value = target[key];
      return typeof value === "function" ? value.bind(target) : value;
    },
  });
  own.onmessage = (e) => dispatchEvent(new MessageEvent("message", { data: e.data, origin, source: island }));
  island.postMessage({ vennoPage: ${JSON.stringify(secret)} }, "*", [channel.port2]);
  Object.defineProperty(window, "parent", { value: standIn, writable: true, configurable: true, enumerable: true });
  Object.defineProperty(MessageEvent.prototype, "source", {
    get() {
      const source = sourceOf.call(this);
      return source === island ? standIn : source;
    },
    configurable: true,
    enumerable: true,
  });
  document.currentScript.remove();
})()</script>`;
}

/**
 * The channel a message offers as the page's own: the one port sent along
 * with the secret; null for any other message. An empty secret proves nothing.
 */
export function pageChannel(event: MessageEvent, secret: string): MessagePort | null {
  const data: unknown = event.data;
  if (!secret || typeof data !== "object" || data === null) return null;
  if ((data as Record<string, unknown>).vennoPage !== secret || event.ports.length !== 1) return null;
  return event.ports[0];
}
