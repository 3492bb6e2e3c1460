// The plugins panel in Chromium: a hostile plugin runs in its sandboxed frame
// from a stand-in of the loopback preview server that sends the plugin
// policy, and reaches nothing but its own storage through the bridge.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { argsOf, launchChromium, openPage, type OpenedPage } from "../support/browser";
import {
  exposeSandboxPut,
  keepToPreview,
  startListener,
  startPreviewStandIn,
  type Listener,
  type PreviewStandIn,
} from "../support/previewStandIn";
import { serveDist, type StaticServer } from "../support/staticServer";
import { buildFixturePage, ui } from "../support/suite";

// The preview server's policy for plugin pages (the core's constant).
const PLUGIN_POLICY =
  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; " +
  "media-src data: blob:";

let out: string;
let server: StaticServer;
let browser: Browser;
let opened: OpenedPage | null = null;
let sandbox: PreviewStandIn;
let listener: Listener;

beforeAll(async () => {
  out = buildFixturePage("venno-plugins-", "plugins.html");
  server = await serveDist(out);
  sandbox = await startPreviewStandIn({
    "content-security-policy": PLUGIN_POLICY,
    "x-content-type-options": "nosniff",
    "referrer-policy": "no-referrer",
    "cache-control": "no-store",
  });
  // A local service with permissive CORS that a plugin must never reach.
  listener = await startListener({ "access-control-allow-origin": "*" });
  browser = await launchChromium();
});

afterEach(async () => {
  await opened?.context.close();
  opened = null;
  listener.heard.length = 0;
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
    const loop = `http://127.0.0.1:${listener.port}`;
    // Chromium turns a refused navigation into an error page, ending the
    // plugin's script, and a second navigation can cancel the first before
    // the navigation rule sees it: here the frame tries to leave once, to the
    // local service. (The end-to-end test, whose island leaves a refused page
    // in place, sees it try both.)
    const fixture = readFileSync(join(ui, "..", "tests", "fixtures", "plugins", "hostile.html"), "utf8");
    const outside = /^.*"self https".*\n/m;
    expect(fixture).toMatch(outside);
    const hostile = fixture.replace(outside, "").replaceAll("{LOOP}", loop);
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
    await keepToPreview(context, server.origin, sandbox, (route, url) => {
      blocked.push(url.href);
      return route.abort();
    });
    await exposeSandboxPut(page, sandbox);
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    await page.evaluate((html) => {
      const fake = (window as any).__fake;
      const manifest = (id: string, name: string, permissions: string[]) => ({
        id,
        name,
        version: "1.0.0",
        author: "",
        description: "",
        permissions,
        entry: "index.html",
        icon: "",
        size: null,
      });
      fake.handlers.plugins_list = () => [
        manifest("hostile", "Hostil", ["storage"]),
        manifest("hello-venno", "Hola Venno", ["media.read", "notify", "storage"]),
      ];
      fake.handlers.plugin_page = async (a: { head: string }) => ({
        address: await (window as any).__sandboxPut(a.head + html),
      });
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
    // Its own frame sent away is refused; everything else stopped in the
    // frame itself, before any request left.
    await expect.poll(() => blocked.length, { timeout: 60_000 }).toBeGreaterThan(0);
    expect(blocked).toEqual([`${loop}/self`]);
    expect(listener.heard).toEqual([]);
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
