// Serves the built page on 127.0.0.1 the way the core serves its embedded
// assets: the HTML document carries the program's content security policy,
// with a hash for every script of the build added to the script sources.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".ttf": "font/ttf",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** The program's policy, directive by directive, in its order. */
export const BASE_POLICY: [string, string[]][] = [
  ["default-src", ["'self'"]],
  ["img-src", ["'self'", "data:", "blob:", "https:"]],
  ["media-src", ["'self'", "data:", "blob:", "https:"]],
  ["style-src", ["'self'", "'unsafe-inline'"]],
  ["connect-src", ["'self'", "ipc:", "http://ipc.localhost"]],
  ["font-src", ["'self'", "data:"]],
  ["frame-src", ["http://127.0.0.1:*"]],
];

function scriptHashes(dist: string): string[] {
  const assets = join(dist, "assets");
  return readdirSync(assets)
    .filter((f) => f.endsWith(".js"))
    .sort()
    .map(
      (f) =>
        `'sha256-${createHash("sha256")
          .update(readFileSync(join(assets, f)))
          .digest("base64")}'`,
    );
}

export function pagePolicy(dist: string): string {
  const directives = [...BASE_POLICY, ["script-src", ["'self'", ...scriptHashes(dist)]] as [string, string[]]];
  return directives.map(([name, sources]) => `${name} ${sources.join(" ")}`).join("; ");
}

export interface StaticServer {
  origin: string;
  policy: string;
  close(): Promise<void>;
}

export async function serveDist(dist: string): Promise<StaticServer> {
  const policy = pagePolicy(dist);
  const root = normalize(dist) + sep;
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    let body: Buffer;
    try {
      if (!file.startsWith(root)) throw new Error("outside");
      body = readFileSync(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const headers: Record<string, string> = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type.startsWith("text/html")) headers["Content-Security-Policy"] = policy;
    res.writeHead(200, headers).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    policy,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
