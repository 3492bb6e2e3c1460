// The page a phone opens, in Chromium with an iPhone's user agent, against a
// stand-in of the transfer routes that holds each answer until the test lets
// it go (the real routes are tested with the core).
import { readFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, WAIT_MS } from "../support/browser";
import { ui } from "../support/suite";

const PAGE = readFileSync(join(ui, "..", "src", "modules", "transfer", "phone_page.html"));
const BASE = "/t/" + "0123456789abcdef".repeat(2);
const IPHONE =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1";

interface Upload {
  name: string;
  bytes: number;
  answer(status: number, body: unknown): void;
}

const routes = {
  state: { expiresAt: 0, files: [] as unknown[], maxMb: 1, texts: [] as string[] } as Record<string, unknown>,
  stateStatus: 200,
  uploads: [] as Upload[],
  texts: [] as string[],
  waiting: [] as (() => void)[],
};

function changed() {
  for (const wake of routes.waiting.splice(0)) wake();
}

/** Resolves once `ready` holds, checked after every request the stand-in sees. */
function until(ready: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const check = () => (ready() ? resolve() : routes.waiting.push(check));
    check();
  });
}

function body(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve) => {
    const parts: Buffer[] = [];
    req.on("data", (c: Buffer) => parts.push(c));
    req.on("end", () => resolve(Buffer.concat(parts)));
  });
}

function json(res: ServerResponse, status: number, value: unknown) {
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8" });
  res.end(JSON.stringify(value));
}

async function serve(req: IncomingMessage, res: ServerResponse) {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  const route = url.pathname.slice(BASE.length);
  if (req.method === "GET" && (route === "" || route === "/")) {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(PAGE);
  } else if (req.method === "GET" && route === "/state") {
    if (routes.stateStatus === 0) {
      req.socket.destroy();
      return;
    }
    if (routes.stateStatus !== 200) {
      res.writeHead(routes.stateStatus);
      res.end();
    } else json(res, 200, routes.state);
  } else if (req.method === "POST" && route === "/upload") {
    const bytes = (await body(req)).length;
    routes.uploads.push({ name: url.searchParams.get("name") ?? "", bytes, answer: (s, v) => json(res, s, v) });
  } else if (req.method === "POST" && route === "/text") {
    routes.texts.push((await body(req)).toString());
    json(res, 200, { ok: true });
  } else {
    res.writeHead(404);
    res.end();
  }
  changed();
}

let server: Server;
let browser: Browser;
let origin = "";
let context: BrowserContext | null = null;

beforeAll(async () => {
  server = createServer((req, res) => void serve(req, res));
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => server.close(r));
});

afterEach(async () => {
  await context?.close();
  context = null;
});

async function open(path = BASE): Promise<Page> {
  context = await browser.newContext({ userAgent: IPHONE, viewport: { width: 390, height: 844 } });
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  await page.goto(origin + path);
  return page;
}

const toast = (page: Page) => page.locator("#toast");

describe("phone page", () => {
  it("lists the PC's files and texts with every name escaped", async () => {
    routes.stateStatus = 200;
    routes.state = {
      expiresAt: Date.now() + 15 * 60000,
      files: [{ downloads: 0, name: '<b>x</b>".txt', size: 2048 }],
      maxMb: 1,
      texts: ["https://ejemplo.es", "línea 1\nlínea 2"],
    };
    const page = await open(BASE + "/");
    await expect.poll(() => page.locator("#files").innerText()).toContain('<b>x</b>".txt');
    expect(await page.locator("#files b b").count()).toBe(0);
    expect(await page.locator("#files").innerText()).toContain("2.0 KB");
    expect(await page.locator("#files a").getAttribute("href")).toBe(BASE + "/f/0");
    expect(await page.locator("#files a").getAttribute("download")).toBe('<b>x</b>".txt');
    expect(await page.locator("#texts a.link").getAttribute("href")).toBe("https://ejemplo.es");
    expect(await page.locator("#status").innerText()).toBe("Caduca en 15 min");
  });

  it("uploads chosen files strictly one after another and shows the server's refusal", async () => {
    routes.uploads = [];
    const page = await open();
    await page.locator("#chooser").setInputFiles([
      { name: "uno.jpg", mimeType: "image/jpeg", buffer: Buffer.alloc(10, 1) },
      { name: "dos €.png", mimeType: "image/png", buffer: Buffer.alloc(20, 2) },
      { name: "big.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(30, 3) },
    ]);
    for (let i = 0; i < 3; i++) {
      await until(() => routes.uploads.length === i + 1);
      // Nothing further is sent while this one waits for its answer.
      expect(routes.uploads.length).toBe(i + 1);
      expect(await page.locator("#prog").isVisible()).toBe(true);
      const upload = routes.uploads[i];
      if (upload.name === "big.bin") upload.answer(413, { error: "Archivo demasiado grande (máx. 1 MB)" });
      else upload.answer(200, { ok: true });
      if (i < 2) await expect.poll(() => toast(page).innerText()).toBe("Enviado al PC ✓");
    }
    await expect.poll(() => toast(page).innerText()).toBe("Archivo demasiado grande (máx. 1 MB)");
    expect(routes.uploads.map((u) => [u.name, u.bytes])).toEqual([
      ["uno.jpg", 10],
      ["dos €.png", 20],
      ["big.bin", 30],
    ]);
    await expect.poll(() => page.locator("#chooser").inputValue()).toBe("");
  });

  it("sends a text as typed, never a blank one", async () => {
    routes.texts = [];
    const page = await open();
    await page.fill("#text", "   ");
    await page.click("#send");
    await page.fill("#text", "  hola ");
    await page.click("#send");
    await until(() => routes.texts.length === 1);
    expect(routes.texts).toEqual(["  hola "]);
    await expect.poll(() => page.locator("#text").inputValue()).toBe("");
    await expect.poll(() => toast(page).innerText()).toBe("Enviado al PC ✓");
  });

  it("says the session ended once the PC stops answering", async () => {
    routes.stateStatus = 200;
    const page = await open();
    await expect.poll(() => page.locator("#status").innerText()).toMatch(/^Caduca en/);
    routes.stateStatus = 500;
    await expect.poll(() => page.locator("#status").innerText()).toBe("Sesión finalizada");
    routes.stateStatus = 200;
    await expect.poll(() => page.locator("#status").innerText()).toMatch(/^Caduca en/);
    // Its server closed: the poll cannot reach it at all.
    routes.stateStatus = 0;
    await expect.poll(() => page.locator("#status").innerText()).toBe("Sesión finalizada");
  });
});
