// The clock and calendar panels laid out by Chromium at scale 1, in boxes of
// their panel sizes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, openPage, type OpenedPage } from "../support/browser";
import { serveDist, type StaticServer } from "../support/staticServer";
import { productionBuildEnv } from "../support/suite";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let out: string;
let server: StaticServer;
let browser: Browser;
let opened: OpenedPage | null = null;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "venno-everyday-"));
  execFileSync("npx", ["vite", "build", "-c", "tests/browser/fixtures/everyday.vite.config.ts"], {
    cwd: ui,
    stdio: "inherit",
    env: productionBuildEnv({ VENNO_FIXTURE_OUT: out }),
  });
  server = await serveDist(out);
  browser = await launchChromium();
});

afterEach(async () => {
  if (opened) expect(opened.errors).toEqual([]);
  await opened?.context.close();
  opened = null;
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

type Box = { x: number; y: number; w: number; h: number };

async function open(panel: string): Promise<Page> {
  opened = await openPage(browser, `${server.origin}/everyday.html?panel=${panel}`, { host: { kv: {}, settings: {} } });
  const page = opened.page;
  // Mid-December at noon UTC: the 13th in every zone the machine may have.
  await page.clock.setFixedTime(new Date("2026-12-13T12:00:00Z"));
  await page.reload();
  await page.locator(".panel-frame").waitFor();
  return page;
}

const boxes = (page: Page, selector: string): Promise<Box[]> =>
  page.locator(selector).evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    }),
  );

const distinct = (values: number[]) => [...new Set(values.map((v) => Math.round(v)))];

describe("calendar panel", () => {
  it("lays the month out as six Monday-first rows of seven equal 30-px days, with the add form in view", async () => {
    const page = await open("calendar");
    await expect.poll(() => page.locator(".cal-title").textContent()).toBe("Diciembre de 2026");
    // The body's entry animation ends before things are measured.
    await expect
      .poll(() =>
        page
          .locator(".panel-item")
          .last()
          .evaluate((e) => getComputedStyle(e).opacity),
      )
      .toBe("1");
    expect(await page.locator(".cal-colhead").allTextContents()).toEqual(["L", "M", "X", "J", "V", "S", "D"]);
    const days = await boxes(page, ".cal-day");
    expect(days).toHaveLength(42);
    expect(distinct(days.map((d) => d.h))).toEqual([30]);
    expect(distinct(days.map((d) => d.y))).toHaveLength(6);
    expect(distinct(days.map((d) => d.x))).toHaveLength(7);
    expect(Math.max(...days.map((d) => d.w)) - Math.min(...days.map((d) => d.w))).toBeLessThan(1);
    const texts = await page.locator(".cal-day").allTextContents();
    expect([texts[0], texts[1], texts[41]]).toEqual(["30", "1", "10"]);
    expect(await page.locator(".cal-day").nth(13).getAttribute("class")).toContain("today");
    expect(
      await page
        .locator(".cal-day")
        .nth(13)
        .evaluate((e) => getComputedStyle(e).borderRadius),
    ).toBe("9px");

    const [panel] = await boxes(page, "[data-view=panel]");
    const [form] = await boxes(page, ".cal-add");
    const last = days[41];
    expect(last.x + last.w).toBeLessThanOrEqual(panel.x + panel.w - 16 + 0.5);
    expect(form.y + form.h).toBeLessThanOrEqual(panel.y + panel.h);

    await page.getByRole("tab", { name: "Semana" }).click();
    await expect.poll(() => page.locator(".cal-day").count()).toBe(7);
    expect(distinct((await boxes(page, ".cal-day")).map((d) => d.h))).toEqual([46]);
    expect(distinct((await boxes(page, ".cal-day")).map((d) => d.y))).toHaveLength(1);
  });
});

describe("clock panel", () => {
  it("keeps the time on one line, the tabs in one row and the timer form in one row", async () => {
    const page = await open("clock");
    await expect
      .poll(() =>
        page
          .locator(".panel-item")
          .last()
          .evaluate((e) => getComputedStyle(e).opacity),
      )
      .toBe("1");
    const [panel] = await boxes(page, "[data-view=panel]");
    const [big] = await boxes(page, ".clock-big");
    expect(await page.locator(".clock-big").evaluate((e) => getComputedStyle(e).fontSize)).toBe("46px");
    expect(big.h).toBeLessThan(46 * 1.6); // one line
    expect(big.x + big.w).toBeLessThanOrEqual(panel.x + panel.w);
    const tabs = await boxes(page, "[role=tab]");
    expect(tabs).toHaveLength(3);
    expect(distinct(tabs.map((t) => t.y))).toHaveLength(1);
    expect(distinct(tabs.map((t) => t.h))).toEqual([26]);

    await page.getByRole("tab", { name: "Temporizador" }).click();
    await page.locator("input[aria-label=Minutos]").waitFor();
    const row = await boxes(page, ".clock-tab form > *:not(datalist)");
    expect(distinct(row.map((b) => b.y + b.h / 2))).toHaveLength(1);
    const [minutes] = await boxes(page, "input[aria-label=Minutos]");
    expect(Math.round(minutes.w)).toBe(90);
    const lastInRow = row[row.length - 1];
    expect(lastInRow.x + lastInRow.w).toBeLessThanOrEqual(panel.x + panel.w - 16 + 0.5);

    await page.getByRole("button", { name: "5 min", exact: true }).click();
    await expect.poll(() => page.locator(".clock-left").textContent()).toBe("5:00");
    await page.getByRole("tab", { name: "Cronómetro" }).click();
    await expect.poll(() => page.locator(".clock-watch").textContent()).toBe("0:00,00");
    const buttons = await boxes(page, ".clock-tab .btn");
    expect(buttons).toHaveLength(3);
    expect(distinct(buttons.map((b) => b.y))).toHaveLength(1);
  });
});
