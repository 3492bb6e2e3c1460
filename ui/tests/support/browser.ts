// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { installFakeHost, type FakeHostOptions } from "./fakeHost";

export const CHROMIUM = "/usr/bin/chromium";

export function launchChromium(): Promise<Browser> {
  // Each launch gets a fresh temporary profile folder of its own.
  return chromium.launch({
    executablePath: CHROMIUM,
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
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  errors: string[];
}

/** Opens the page in a new context with the fake host and the test hooks in place before load. */
export async function openPage(browser: Browser, url: string, setup: PageSetup): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport: { width: 900, height: 640 } });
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
