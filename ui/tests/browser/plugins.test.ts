// The plugins panel in Chromium: a hostile plugin runs in its sandboxed frame
// from a stand-in of the loopback preview server that sends the plugin
// policy, and reaches nothing but its own storage through the bridge.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { argsOf, launchChromium, openPage, type OpenedPage } from "../support/browser";
import { serveDist, type StaticServer } from "../support/staticServer";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// The preview server's policy for plugin pages (the core's constant).
const PLUGIN_POLICY =
  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; " +
  "media-src data: blob:";

let out: string;
let server: StaticServer;
let browser: Browser;
let opened: OpenedPage | null = null;
const pages = new Map<string, string>();
let sandbox: Server;
let sandboxPort = 0;
let listener: Server;
let listenerPort = 0;
let heard: string[] = [];

function listen(s: Server): Promise<number> {
  return new Promise((ok) => s.listen(0, "127.0.0.1", () => ok((s.address() as AddressInfo).port)));
}

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "venno-plugins-"));
  execFileSync("npx", ["vite", "build", "-c", "tests/browser/fixtures/vite.config.ts"], {
    cwd: ui,
    stdio: "inherit",
    env: { ...process.env, NODE_ENV: "production", VENNO_FIXTURE_OUT: out, VENNO_FIXTURE_PAGE: "plugins.html" },
  });
  server = await serveDist(out);
  sandbox = createServer((req, res) => {
    const html = pages.get((req.url ?? "").slice(3).split(/[?#]/)[0]);
    if (!req.url?.startsWith("/s/") || html === undefined) {
      res.writeHead(404, { "content-type": "text/plain; charset=UTF-8" });
      return res.end("No encontrado");
    }
    res.writeHead(200, {
      "content-type": "text/html; charset=utf-8",
      "content-security-policy": PLUGIN_POLICY,
      "x-content-type-options": "nosniff",
      "referrer-policy": "no-referrer",
      "cache-control": "no-store",
    });
    res.end(html);
  });
  sandboxPort = await listen(sandbox);
  // A local service with permissive CORS that a plugin must never reach.
  listener = createServer((req, res) => {
    heard.push(`${req.method} ${req.url}`);
    res.writeHead(200, { "access-control-allow-origin": "*" });
    res.end("ok");
  });
  listenerPort = await listen(listener);
  browser = await launchChromium();
});

afterEach(async () => {
  await opened?.context.close();
  opened = null;
  heard = [];
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  sandbox?.close();
  listener?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

describe("plugins panel", () => {
  it("a hostile plugin reaches nothing but its own storage", async () => {
    const loop = `http://127.0.0.1:${listenerPort}`;
    const hostile = readFileSync(join(ui, "..", "tests", "fixtures", "plugins", "hostile.html"), "utf8").replaceAll(
      "{LOOP}",
      loop,
    );
    opened = await openPage(browser, `${server.origin}/plugins.html`, {
      host: { kv: {}, settings: {} },
      storage: { "venno.plugin.hello-venno": '{"count":4}' },
    });
    const { page, context } = opened;
    const dialogs: string[] = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    // The island's navigation rule: loopback only as the preview server's
    // pages, nothing outside the machine.
    const blocked: string[] = [];
    await context.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.origin === server.origin) return route.continue();
      if (url.hostname === "127.0.0.1" && url.port === String(sandboxPort) && url.pathname.startsWith("/s/"))
        return route.continue();
      blocked.push(url.href);
      return route.abort();
    });
    let next = 0;
    await page.exposeFunction("__sandboxPut", (html: string) => {
      const id = String(++next).padStart(32, "0");
      pages.set(id, html);
      return `http://127.0.0.1:${sandboxPort}/s/${id}`;
    });
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    await page.evaluate((html) => {
      const fake = (window as any).__fake;
      const manifest = (id: string, name: string, permissions: string[]) => ({
        id, name, version: "1.0.0", author: "", description: "", permissions, entry: "index.html", icon: "", size: null,
      });
      fake.handlers.plugins_list = () => [
        manifest("hostile", "Hostil", ["storage"]),
        manifest("hello-venno", "Hola Venno", ["media.read", "notify", "storage"]),
      ];
      fake.handlers.plugin_html = () => html;
      fake.handlers.sandbox_put = (a: { html: string }) => (window as any).__sandboxPut(a.html);
      (window as any).__report = new Promise((ok) =>
        addEventListener("message", (e) => e.data && e.data.hostileReport && ok(e.data.hostileReport)),
      );
      (window as any).__plugins.mount();
    }, hostile);

    await page.locator('[data-plugin="hostile"]').getByRole("button", { name: "Abrir" }).click();
    const frame = page.locator("iframe");
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(await frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    const report = (await page.evaluate(() => (window as any).__report)) as { tries: string[]; answers: string[] };
    expect(report.answers).toEqual([
      "ok true",
      "ok true",
      "error Permiso denegado: clipboard.write",
      "error Permiso denegado: notify",
      "error Método desconocido",
    ]);
    expect(report.tries).toContain("parent: SecurityError");
    // Its own frame sent away (to the local service, then outside; the second
    // may cancel the first before it is asked for) is refused.
    await expect.poll(() => blocked.some((u) => u.endsWith("/self")), { timeout: 60_000 }).toBe(true);

    expect(heard).toEqual([]);
    // Everything else stopped in the frame itself, before any request left.
    expect(blocked.filter((u) => !u.endsWith("/self"))).toEqual([]);
    expect(page.url()).toBe(`${server.origin}/plugins.html`);
    expect(context.pages()).toHaveLength(1);
    expect(dialogs).toEqual([]);
    expect(await page.evaluate(() => (window as any).__canary ?? null)).toBeNull();
    for (const name of ["clipboard_write_text", "app_quit", "plugins_open_folder", "plugin_install", "kv_set"])
      expect(await argsOf(page, name)).toEqual([]);
    const storage = await page.evaluate(() =>
      Object.fromEntries(Object.entries({ ...localStorage }).filter(([k]) => k.startsWith("venno."))),
    );
    expect(storage).toEqual({
      "venno.plugin.hello-venno": '{"count":4}',
      "venno.plugin.hostile": '{"mine":1,"x":2}',
    });
  });
});
