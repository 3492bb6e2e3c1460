// The monitors panel in Chromium with the fake host: tabs, forms, the status
// lines and history bars that the scheduler's answers fill.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { argsOf, emit, openPage, type OpenedPage } from "../support/browser";
import { builtPageSuite } from "../support/suite";

const suite = builtPageSuite();
let opened: OpenedPage | null = null;

afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  expect(errors).toEqual([]);
});

const ANSWERS = `
  window.__fake.handlers.monitor_check_website = () =>
    ({ status: "online", httpCode: 200, latencyMs: 120, tlsValid: true, error: null, attempts: 1 });
  window.__fake.handlers.monitor_check_server = () =>
    ({ status: "offline", httpCode: null, latencyMs: null, tlsValid: null, error: "Connection refused (os error 111)", attempts: 2 });
`;

async function open(): Promise<Page> {
  const settings = {
    ai: { enabled: false },
    monitors: {
      websites: [{ id: "web00001", url: "https://ejemplo.es/salud", intervalSec: 300 }],
      servers: [{ id: "srv00001", name: "vps", host: "10.1.2.3", port: 22, protocol: "tcp", intervalSec: 120 }],
    },
  };
  // An earlier run left a history: one check up, one down.
  const history = {
    web00001: {
      status: "online",
      last: { status: "online", httpCode: 200, latencyMs: 90, tlsValid: true, error: null, attempts: 1 },
      lastCheck: 1,
      fails: 0,
      history: [
        { at: 1, status: "online", latencyMs: 90 },
        { at: 2, status: "unknown", latencyMs: null },
      ],
      upChecks: 1,
      totalChecks: 2,
    },
  };
  opened = await openPage(suite.browser, suite.server.origin + "/", {
    host: { kv: { "venno.monitors": JSON.stringify(history) }, settings },
    init: ANSWERS,
  });
  await opened.page.locator(".island").waitFor({ state: "attached" });
  await emit(opened.page, "island://open-panel", "monitors");
  await opened.page.getByText("Servidores y webs", { exact: true }).waitFor();
  return opened.page;
}

describe("monitors panel", () => {
  it("shows each website's status line, lock and bars as checks come in", async () => {
    const page = await open();
    await page.getByRole("tab", { name: "Webs (1)" }).waitFor();
    await page.getByRole("tab", { name: "Servidores VPS (1)" }).waitFor();
    const card = page.locator('[data-monitor="web00001"]');
    await expect
      .poll(() => card.locator(".mon-status").innerText())
      .toMatch(/^HTTP 200 · 120 ms · 66\.7% disp\. · \d\d:\d\d:\d\d$/);
    expect(await card.locator(".mon-name").innerText()).toBe("ejemplo.es/salud");
    expect(await card.getByLabel("Certificado válido").count()).toBe(1);
    const bars = card.locator(".mon-bar");
    expect(await bars.count()).toBe(3);
    expect(await bars.nth(2).getAttribute("title")).toMatch(/^\d\d:\d\d:\d\d · online$/);
    expect(await argsOf(page, "monitor_check_website")).toEqual([{ url: "https://ejemplo.es/salud" }]);
  });

  it("adds servers only with a host and a whole port, then clears the form", async () => {
    const page = await open();
    await page.getByRole("tab", { name: "Servidores VPS (1)" }).click();
    const vps = page.locator('[data-monitor="srv00001"]');
    // One refused answer is not yet a failure: the dot stays unknown, the text shows why.
    await expect
      .poll(() => vps.locator(".mon-status").innerText())
      .toMatch(/^0% disp\. · \d\d:\d\d:\d\d · Connection refused \(os error 111\)$/);
    expect(await vps.locator(".status-dot").getAttribute("class")).toBe("status-dot unknown");
    expect(await vps.locator(".mon-name").innerText()).toBe("vps 10.1.2.3:22 · TCP");

    await page.getByLabel("IP o dominio").fill("  db.ejemplo.es ");
    await page.getByLabel("Puerto").fill("22abc");
    await page.getByRole("button", { name: "Añadir" }).click();
    await page.getByLabel("Puerto").fill("5432");
    await page.getByLabel("Protocolo").selectOption("https");
    await page.getByRole("button", { name: "Añadir" }).click();
    await page.getByRole("tab", { name: "Servidores VPS (2)" }).waitFor();
    const added = page.locator(".mon-card").nth(1);
    expect(await added.locator(".mon-name").innerText()).toBe("db.ejemplo.es db.ejemplo.es:5432 · HTTPS");
    expect(await added.locator(".mon-status").innerText()).toBe("Sin comprobar aún");
    expect(await page.getByLabel("Puerto").inputValue()).toBe("22");
    expect(await page.getByLabel("IP o dominio").inputValue()).toBe("");
    expect(await page.getByLabel("Protocolo").inputValue()).toBe("tcp");

    await vps.getByRole("button", { name: "Eliminar" }).click();
    await page.getByRole("tab", { name: "Servidores VPS (1)" }).waitFor();
  });
});
