// The rich-content renderer in Chromium under the program's page policy:
// replies full of attacks render as text, previews run only in sandboxed
// frames served by a stand-in of the loopback preview server, and nothing
// reaches the page, a dialog, the disk or a local listener.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { argsOf, launchChromium, openPage, type OpenedPage } from "../support/browser";
import {
  exposeSandboxPut,
  keepToPreview,
  startGuardProxy,
  startListener,
  startPreviewStandIn,
  type GuardProxy,
  type Listener,
  type PreviewStandIn,
} from "../support/previewStandIn";
import { serveDist, type StaticServer } from "../support/staticServer";
import { buildFixturePage, ui } from "../support/suite";

// The preview server's policy for generated pages (the core's constant).
const PREVIEW_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' https://cdn.jsdelivr.net https://unpkg.com " +
  "https://esm.sh; style-src 'unsafe-inline' https:; img-src data: blob: https:; font-src data: https:; " +
  "media-src data: blob: https:; connect-src https:";
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

let out: string;
let server: StaticServer;
let browser: Browser;
let opened: OpenedPage | null = null;
let sandbox: PreviewStandIn;
let listener: Listener;
let guard: GuardProxy;
// Addresses the page's routing refused (the proxy keeps its own list).
const refused: string[] = [];

beforeAll(async () => {
  out = buildFixturePage("venno-rich-", "rich.html");
  server = await serveDist(out);
  // The stand-in preview server, with the generated pages' policy.
  sandbox = await startPreviewStandIn({ "content-security-policy": PREVIEW_POLICY });
  // A local service a reply must never reach.
  listener = await startListener();
  guard = await startGuardProxy(server.origin, sandbox);
  browser = await launchChromium({ proxy: guard.server });
});

afterEach(async () => {
  await opened?.context.close();
  opened = null;
  listener.heard.length = 0;
  refused.length = 0;
  guard.refused.length = 0;
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  sandbox?.close();
  guard?.close();
  listener?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

interface Watched {
  page: Page;
  dialogs: string[];
}

async function open(): Promise<Watched> {
  opened = await openPage(browser, `${server.origin}/rich.html`, { host: { kv: {}, settings: {} } });
  const { page, context } = opened;
  const dialogs: string[] = [];
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  // The island's navigation rule: loopback only as the preview server's pages.
  // https answers come from here too, so nothing leaves the machine.
  await keepToPreview(context, server.origin, sandbox, (route, url) => {
    if (url.protocol === "https:") return route.fulfill({ status: 200, contentType: "image/png", body: PNG });
    refused.push(url.href);
    return route.abort();
  });
  await exposeSandboxPut(page, sandbox);
  await page.evaluate(() => {
    const fake = (window as any).__fake;
    fake.handlers.sandbox_put = (a: { html: string }) => (window as any).__sandboxPut(a.html);
    fake.handlers.save_generated = () => "/descargas/Venno AI/x";
  });
  await page.waitForFunction(() => document.body.dataset.ready === "1");
  return { page, dialogs };
}

const render = (page: Page, text: string) => page.evaluate((t) => window.__rich.render(t), text);
const canary = (page: Page) => page.evaluate(() => (window as any).__canary ?? null);

// The corpus both engines render (tests/e2e/rich.test.mjs reads it too).
const hostileCorpus = (loop: string) =>
  readFileSync(join(ui, "..", "tests", "fixtures", "rich", "hostile.md"), "utf8").replaceAll("{LOOP}", loop);

describe("hostile replies", () => {
  it("render as text: no script runs, nothing is loaded from loopback, the page keeps its policy", async () => {
    const { page, dialogs } = await open();
    const loop = `http://127.0.0.1:${listener.port}`;
    await page.evaluate(() => {
      (window as any).__blocked = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        (window as any).__blocked.push(`${e.effectiveDirective} ${e.sample} ${e.sourceFile}:${e.lineNumber}`),
      );
    });
    await render(page, hostileCorpus(loop));
    await page.locator("[data-block=MERMAID] svg, [data-block=MERMAID] .rich-invalid").first().waitFor();
    await page.locator("[data-block=MATH] .katex").first().waitFor();
    // The %%{init}%% directive could not turn HTML labels back on.
    expect(await page.locator("[data-block=MERMAID] foreignObject").count()).toBe(0);
    // Every button but the confirmations' "Sí".
    for (const label of ["Abrir", "Local", "Instalar plugin", "Guardar en memoria", "Añadir"]) {
      await page.getByRole("button", { name: label, exact: true }).first().click();
    }
    expect(await page.locator(".rich-note", { hasText: "Enlace no seguro bloqueado" }).count()).toBeGreaterThan(0);
    // The one safe address asks first and opens only after "Sí".
    await page.getByRole("button", { name: "Seguro", exact: true }).click();
    expect(await argsOf(page, "open_url")).toEqual([]);
    await page
      .getByRole("alertdialog", { name: "¿Abrir venno.es en el navegador?" })
      .getByRole("button", { name: "Sí" })
      .click();
    await expect.poll(() => argsOf(page, "open_url")).toEqual([{ url: "https://venno.es/ok" }]);

    expect(await canary(page)).toBeNull();
    expect(dialogs).toEqual([]);
    expect(page.url()).toBe(`${server.origin}/rich.html`);
    expect(await page.evaluate(() => (window as any).__blocked)).toEqual([]);
    for (const name of ["plugin_install", "memory_write", "vault_init", "save_generated", "fetch_to_downloads"])
      expect(await argsOf(page, name)).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("venno.calendar"))).toBeNull();
    expect(listener.heard).toEqual([]);
    // No anchors the web view could follow; no markup from the reply.
    expect(await page.locator(".rich-message a[href]").count()).toBe(0);
    expect(await page.locator(".rich-message script, .rich-message iframe, .rich-message [onerror]").count()).toBe(0);
    // The huge rule stays inside its block.
    const math = await page.locator("[data-block=MATH]").first().boundingBox();
    expect(math!.width).toBeLessThanOrEqual(620);
  });

  it("previews run sealed in the preview server's frames", async () => {
    const { page, dialogs } = await open();
    const loop = `http://127.0.0.1:${listener.port}`;
    const attack = `<p id="hecho">preview</p>
<form id="f" method="post" action="${loop}/form"><input name="a" value="1"></form>
<script>
  try { top.location = "${loop}/top"; } catch (e) {}
  try { window.open("${loop}/popup"); } catch (e) {}
  try { parent.__canary = 1; } catch (e) {}
  try { window.parent.__VENNO_HOST__.invoke("app_quit", {}); } catch (e) {}
  try { window.webkit.messageHandlers.venno.postMessage("{}"); } catch (e) {}
  fetch("${loop}/fetch").catch(() => {});
  new Image().src = "${loop}/pixel.png";
  setTimeout(() => { try { document.getElementById("f").submit(); } catch (e) {} }, 10);
  setTimeout(() => { location = "${loop}/location"; }, 30);
  parent.postMessage("preview-ran", "*");
</script>`;
    await render(page, "```html\n" + attack + "\n```");
    const ran = page.evaluate(
      () => new Promise((ok) => addEventListener("message", (e) => e.data === "preview-ran" && ok(true))),
    );
    await page.getByRole("button", { name: "Vista previa" }).click();
    await ran;
    // The frame's last attempt is a navigation of its own to the local
    // service: wait until it was turned away (by the page's routing or by the
    // proxy) or, wrongly, got through, so the checks see all the frame tried.
    const location = `${loop}/location`;
    const triedLocation = () =>
      refused.includes(location) || guard.refused.includes(location) || listener.heard.includes("GET /location");
    await expect.poll(triedLocation).toBe(true);
    const frame = page.locator("iframe.rich-frame");
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-forms allow-modals");
    expect(await frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(await canary(page)).toBeNull();
    expect(dialogs).toEqual([]);
    expect(page.url()).toBe(`${server.origin}/rich.html`);
    expect(await argsOf(page, "app_quit")).toEqual([]);
    expect(listener.heard).toEqual([]);
    expect(await page.evaluate(() => (window as any).__violations)).toEqual([]);
  });

  it("JSX previews render offline, and a closing script tag in the code ends nothing", async () => {
    const { page } = await open();
    const jsx = `import React, { useState } from "react";
export default function Contador() {
  const [n, setN] = useState(2);
  return <button id="c" onClick={() => setN(n + 1)}>{"</script><script>parent.__canary=1</script>" + n}</button>;
}`;
    await render(page, "```jsx\n" + jsx + "\n```");
    await page.getByRole("button", { name: "Vista previa" }).click();
    const button = page.frameLocator("iframe.rich-frame").locator("#c");
    await expect.poll(() => button.textContent()).toBe("</script><script>parent.__canary=1</script>2");
    await button.click();
    await expect.poll(() => button.textContent()).toMatch(/3$/);
    expect(await canary(page)).toBeNull();
  });

  it("an html block previews with the reply's css and javascript", async () => {
    const { page } = await open();
    await render(
      page,
      "```html\n<p id='p'>hola</p>\n```\n```css\n#p { color: rgb(1, 2, 3); }\n```\n```js\ndocument.getElementById('p').textContent += ' mundo';\n```",
    );
    await page.getByRole("button", { name: "Vista previa" }).first().click();
    const p = page.frameLocator("iframe.rich-frame").locator("#p");
    await expect.poll(() => p.textContent()).toBe("hola mundo");
    expect(await p.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(1, 2, 3)");
  });
});

describe("charts", () => {
  const fence = (spec: object) => "```chart\n" + JSON.stringify(spec) + "\n```";
  const chart = (page: Page, k: number) => page.locator("[data-block=CHART]").nth(k);
  const attrs = (page: Page, k: number, selector: string, name: string) =>
    chart(page, k)
      .locator(selector)
      .evaluateAll((els, n) => els.map((e) => e.getAttribute(n)), name);

  it("draw in the theme's colours, as radar and polar area, and keep every axis title", async () => {
    const { page } = await open();
    await page.evaluate(() => {
      document.documentElement.style.setProperty("--accent", "#123456");
      document.documentElement.style.setProperty("--ai", "#654321");
    });
    await render(
      page,
      [
        fence({ type: "bar", labels: ["a", "b"], datasets: [{ data: [1, 2] }, { data: [3, 4] }] }),
        fence({ type: "line", labels: ["a", "b", "c"], data: [1, 3, 2] }),
        fence({
          type: "radar",
          labels: ["Ataque", "Defensa", "Velocidad"],
          datasets: [{ label: "Uno", data: [3, 5, 4] }],
        }),
        fence({ type: "polarArea", labels: ["x", "y", "z"], data: [1, 2, 4], unit: "h" }),
        fence({
          type: "scatter",
          xLabel: "Tiempo",
          yLabel: "Valor",
          data: [
            { x: 1, y: 2 },
            { x: 2, y: 3 },
          ],
        }),
      ].join("\n\n"),
    );
    await expect
      .poll(() => attrs(page, 0, ".recharts-bar-rectangle path", "fill"))
      .toEqual(["#123456", "#123456", "#654321", "#654321"]);
    await expect.poll(() => attrs(page, 1, "path.recharts-line-curve", "stroke")).toEqual(["#123456"]);

    // A radar: one polygon over a polar grid with a spoke per label.
    await expect.poll(() => attrs(page, 2, ".recharts-radar-polygon path", "stroke")).toEqual(["#123456"]);
    expect(await chart(page, 2).locator(".recharts-polar-angle-axis-tick text").allTextContents()).toEqual([
      "Ataque",
      "Defensa",
      "Velocidad",
    ]);
    expect(await chart(page, 2).locator(".recharts-bar-rectangle").count()).toBe(0);

    // A polar area: equal angles, each slice's radius after its value.
    const radii = async () =>
      (await attrs(page, 3, ".recharts-pie-sector path", "d")).map((d) => Number(/A\s*([\d.]+),/.exec(d ?? "")?.[1]));
    await expect.poll(async () => (await radii()).length).toBe(3);
    const [r1, r2, r4] = await radii();
    expect(r2 / r1).toBeCloseTo(2, 1);
    expect(r4 / r1).toBeCloseTo(4, 1);
    expect(await attrs(page, 3, ".recharts-pie-sector path", "fill")).toEqual(["#123456", "#654321", "#34d399"]);

    await expect
      .poll(() => chart(page, 4).locator("svg .recharts-label").allTextContents())
      .toEqual(["Tiempo", "Valor"]);
  });

  it("draw every dataset of a circular chart as a ring, the first outermost", async () => {
    const { page } = await open();
    const datasets = [
      { label: "Uno", data: [1, 2, 4] },
      { label: "Dos", data: [4, 2, 1] },
    ];
    const types = ["pie", "doughnut", "polarArea"];
    await render(page, types.map((type) => fence({ type, labels: ["x", "y", "z"], datasets })).join("\n\n"));
    // Each ring's sectors as the radii of their arcs (the outer, then the
    // inner one when the ring has a hole), as shares of the chart's largest.
    const rings = (k: number) =>
      chart(page, k)
        .locator(".recharts-pie")
        .evaluateAll((groups) => {
          const arcs = groups.map((g) =>
            [...g.querySelectorAll(".recharts-pie-sector path")].map((p) =>
              [...(p.getAttribute("d") ?? "").matchAll(/A\s*([\d.]+),/g)].map((m) => Number(m[1])),
            ),
          );
          const top = Math.max(...arcs.flat(2));
          return arcs.map((ring) => ring.map((sector) => sector.map((r) => Math.round((100 * r) / top) / 100)));
        });
    const expected: Record<string, number[][][]> = {
      pie: [
        [
          [1, 0.5],
          [1, 0.5],
          [1, 0.5],
        ],
        [[0.5], [0.5], [0.5]],
      ],
      doughnut: [
        [
          [1, 0.75],
          [1, 0.75],
          [1, 0.75],
        ],
        [
          [0.75, 0.5],
          [0.75, 0.5],
          [0.75, 0.5],
        ],
      ],
      // One scale for both rings: each slice reaches out after its value.
      polarArea: [
        [
          [0.63, 0.5],
          [0.75, 0.5],
          [1, 0.5],
        ],
        [[0.5], [0.25], [0.13]],
      ],
    };
    for (const [k, type] of types.entries()) {
      await expect.poll(() => rings(k), { message: type }).toEqual(expected[type]);
      // The slices keep their colours from ring to ring, so the legend names each once.
      expect(await chart(page, k).locator(".recharts-legend-item").allTextContents(), type).toEqual(["x", "y", "z"]);
    }
  });
});
