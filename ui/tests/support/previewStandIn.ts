// Stand-ins for the core's loopback preview server and for a local service
// that a frame must never reach, and the island's navigation rule between
// them, for pages that show untrusted content in sandboxed frames.
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { BrowserContext, Page, Route } from "playwright-core";

function listen(s: Server): Promise<number> {
  return new Promise((ok) => s.listen(0, "127.0.0.1", () => ok((s.address() as AddressInfo).port)));
}

export interface PreviewStandIn {
  port: number;
  /** Keeps a page and answers its address, as `sandbox_put` does. */
  put(html: string): string;
  close(): void;
}

/** Pages served under /s/<id> with `headers`; anything else is "No encontrado". */
export async function startPreviewStandIn(headers: Record<string, string>): Promise<PreviewStandIn> {
  const pages = new Map<string, string>();
  let next = 0;
  const server = createServer((req, res) => {
    const html = pages.get((req.url ?? "").slice(3).split(/[?#]/)[0]);
    if (!req.url?.startsWith("/s/") || html === undefined) {
      res.writeHead(404, { "content-type": "text/plain; charset=UTF-8" });
      return res.end("No encontrado");
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8", ...headers });
    res.end(html);
  });
  const port = await listen(server);
  return {
    port,
    put(html) {
      const id = String(++next).padStart(32, "0");
      pages.set(id, html);
      return `http://127.0.0.1:${port}/s/${id}`;
    },
    close: () => server.close(),
  };
}

export interface Listener {
  port: number;
  /** "METHOD url" of every request that reached it. */
  heard: string[];
  close(): void;
}

/** A local service that notes every request reaching it. */
export async function startListener(headers: Record<string, string> = {}): Promise<Listener> {
  const heard: string[] = [];
  const server = createServer((req, res) => {
    heard.push(`${req.method} ${req.url}`);
    res.writeHead(200, headers);
    res.end("ok");
  });
  return { port: await listen(server), heard, close: () => server.close() };
}

/** The island's navigation rule: the page's own origin and the preview server's pages. */
function allowed(url: URL, origin: string, preview: PreviewStandIn): boolean {
  if (url.origin === origin) return true;
  return url.hostname === "127.0.0.1" && url.port === String(preview.port) && url.pathname.startsWith("/s/");
}

/**
 * The island's navigation rule: the page's own origin and the preview
 * server's pages load; `otherwise` answers every other request (refused
 * unless it says so).
 */
export function keepToPreview(
  context: BrowserContext,
  origin: string,
  preview: PreviewStandIn,
  otherwise: (route: Route, url: URL) => Promise<void> = (route) => route.abort(),
): Promise<unknown> {
  return context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    return allowed(url, origin, preview) ? route.continue() : otherwise(route, url);
  });
}

export interface GuardProxy {
  /** The proxy's address, for the browser's launch. */
  server: string;
  /** Every address it refused, in order. */
  refused: string[];
  close(): void;
}

/**
 * The same rule where the network starts: a forward proxy that every request
 * of the browser goes through (loopback included) and that passes on only
 * what the rule allows. Request routing runs per frame and can miss a frame's
 * navigation made while the frame is being set up; nothing passes this.
 */
export async function startGuardProxy(origin: string, preview: PreviewStandIn): Promise<GuardProxy> {
  const refused: string[] = [];
  const proxy = createServer((req, res) => {
    let url: URL;
    try {
      url = new URL(req.url ?? "");
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (url.protocol !== "http:" || !allowed(url, origin, preview)) {
      refused.push(url.href);
      res.writeHead(403, { "content-type": "text/plain" }).end("refused by the navigation rule");
      return;
    }
    const onward = request(
      { host: url.hostname, port: url.port, path: url.pathname + url.search, method: req.method, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      },
    );
    onward.on("error", () => res.destroy());
    req.pipe(onward);
  });
  // https goes nowhere: what a test answers for it is answered by its routing.
  proxy.on("connect", (_req, socket) => socket.end("HTTP/1.1 403 Forbidden\r\n\r\n"));
  const port = await listen(proxy);
  return { server: `http://127.0.0.1:${port}`, refused, close: () => proxy.close() };
}

/** Lets the page's fake `sandbox_put` hand pages to the stand-in (as `__sandboxPut`). */
export function exposeSandboxPut(page: Page, preview: PreviewStandIn): Promise<unknown> {
  return page.exposeFunction("__sandboxPut", (html: string) => preview.put(html));
}
