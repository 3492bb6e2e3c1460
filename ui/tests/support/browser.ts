// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { installFakeHost, type FakeHostOptions } from "./fakeHost";

export const CHROMIUM = "/usr/bin/chromium";

/**
 * How long a page may take to get somewhere. Generous: on a machine whose
 * every core is busy a spring of a second can take many seconds of frames.
 */
export const WAIT_MS = 60_000;

export function launchChromium(options: { proxy?: string } = {}): Promise<Browser> {
  // Each launch gets a fresh temporary profile folder of its own. With a
  // proxy, loopback requests go through it too (playwright-core asks so).
  return chromium.launch({
    executablePath: CHROMIUM,
    ...(options.proxy ? { proxy: { server: options.proxy } } : {}),
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export interface PageSetup {
  /** Installs the fake host before the page's scripts; omit to open the page as in a plain browser. */
  host?: FakeHostOptions;
  /** Web-storage entries present before the page loads (as left by an earlier run). */
  storage?: Record<string, string>;
  /** Script text run before the page's scripts, after the fake host is in place. */
  init?: string;
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  errors: string[];
}

/** Opens the page in a new context with the fake host and the test hooks in place before load. */
export async function openPage(browser: Browser, url: string, setup: PageSetup): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport: { width: 900, height: 640 } });
  context.setDefaultTimeout(WAIT_MS);
  const host = setup.host
    ? `window.__fake = (${installFakeHost.toString()})(window, ${JSON.stringify(setup.host)});`
    : "";
  await context.addInitScript({
    content: `
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => {
        window.__violations.push(e.effectiveDirective + " " + e.blockedURI);
      });
      window.__VENNO_TEST__ = {};
      for (const [k, v] of Object.entries(${JSON.stringify(setup.storage ?? {})})) localStorage.setItem(k, v);
      ${host}
      ${setup.init ?? ""}
    `,
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    // Failed loads are reported below with their address.
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(m.text());
  });
  page.on("response", (r) => {
    // Chromium asks for a favicon on its own; the page never names one.
    if (r.status() >= 400 && new URL(r.url()).pathname !== "/favicon.ico") errors.push(`${r.status()} ${r.url()}`);
  });
  await page.goto(url);
  return { context, page, errors };
}

/** Sends a core event to the page through the fake host. */
export function emit(page: Page, event: string, payload: unknown = null): Promise<number> {
  return page.evaluate(([e, p]) => (window as any).__fake.emit(e, p), [event, payload] as const);
}

/** The arguments of every call of one command the page made, oldest first. */
export function argsOf(page: Page, name: string): Promise<Record<string, unknown>[]> {
  return page.evaluate((n) => (window as any).__fake.callsOf(n).map((c: { args: unknown }) => c.args), name);
}

/**
 * Answers `file_info` for every path without "gone" in it (a 1.5 KB text
 * file), and `file_thumb` with a picture for PNG files, none for others and a
 * failure for paths with "broken" in them.
 */
export function answerFiles(page: Page): Promise<void> {
  return page.evaluate(() => {
    const fake = (window as any).__fake;
    fake.handlers.file_info = ({ paths }: { paths: string[] }) =>
      paths
        .filter((p) => !p.includes("gone"))
        .map((p) => ({
          path: p,
          name: p.split("/").pop(),
          ext: "txt",
          size: 1536,
          isDir: false,
          modified: 0,
          kind: "text",
        }));
    fake.handlers.file_thumb = ({ path }: { path: string }) => {
      if (path.includes("broken")) throw "sin miniatura";
      return path.endsWith(".png")
        ? "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
        : null;
    };
  });
}
