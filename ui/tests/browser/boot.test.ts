// The built page in Chromium, served under the program's content security
// policy, with the fake host standing in for the shell.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { openPage, type OpenedPage } from "../support/browser";
import { builtPageSuite } from "../support/suite";
import type { FakeCall } from "../support/fakeHost";

const suite = builtPageSuite();
let opened: OpenedPage | null = null;

afterEach(async () => {
  await opened?.context.close();
  opened = null;
});

async function open(setup: Parameters<typeof openPage>[2]) {
  opened = await openPage(suite.browser, suite.server.origin + "/", setup);
  // The island draws only once the settings are in.
  await opened.page.locator(".island-pill").waitFor({ state: "attached" });
  return opened.page;
}

function calls(): Promise<FakeCall[]> {
  return opened!.page.evaluate(() => (window as any).__fake.calls);
}

function violations(): Promise<string[]> {
  return opened!.page.evaluate(() => (window as any).__violations);
}

describe("the built page", () => {
  it("is served with the program's policy and boots without a violation or an error", async () => {
    const page = await open({ host: { kv: {}, settings: {} } });
    const response = await page.request.get(suite.server.origin + "/");
    expect(response.headers()["content-security-policy"]).toBe(suite.server.policy);
    expect(suite.server.policy).toMatch(
      /^default-src 'self'; img-src 'self' data: blob: https:; .*frame-src http:\/\/127\.0\.0\.1:\*; script-src 'self' 'sha256-/,
    );
    expect(await violations()).toEqual([]);
    expect(opened!.errors).toEqual([]);

    // The policy is really in force: the page cannot reach another origin.
    const blocked = await page.evaluate(async (url) => {
      try {
        await fetch(url);
        return false;
      } catch {
        return true;
      }
    }, "http://127.0.0.1:9/");
    expect(blocked).toBe(true);
    expect((await violations()).some((v) => v.startsWith("connect-src"))).toBe(true);

    const artifacts = process.env.VENNO_ARTIFACTS;
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "ui-boot.png"), omitBackground: true });
    }
  });

  it("mirrors web storage with the core's store before the settings load", async () => {
    const page = await open({
      host: { kv: { "venno.shelf": '[{"path":"/home/ana/a.txt"}]' }, settings: {} },
      storage: { "venno.calendar": '[{"title":"Cita"}]', "venno.shelf": "[]" },
    });
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBe('[{"path":"/home/ana/a.txt"}]');

    const names = (await calls()).map((c) => c.name);
    expect(names.indexOf("kv_all")).toBe(0);
    expect(names.indexOf("settings_get")).toBeGreaterThan(names.indexOf("kv_set"));
    expect((await calls()).filter((c) => c.name === "kv_set").map((c) => c.args)).toEqual([
      { key: "venno.calendar", value: '[{"title":"Cita"}]' },
    ]);

    await page.evaluate(() => {
      localStorage.setItem("venno.search.recent", '["clima"]');
      localStorage.setItem("unrelated", "x");
      localStorage.removeItem("venno.calendar");
    });
    const sets = (await calls()).filter((c) => c.name === "kv_set").map((c) => c.args);
    expect(sets.slice(1)).toEqual([
      { key: "venno.search.recent", value: '["clima"]' },
      { key: "venno.calendar", value: null },
    ]);
    await page.waitForFunction(() => (window as any).__fake.kv["venno.search.recent"] === '["clima"]');
    expect(await page.evaluate(() => (window as any).__fake.kv)).toEqual({
      "venno.shelf": '[{"path":"/home/ana/a.txt"}]',
      "venno.search.recent": '["clima"]',
    });
  });

  // The island's code loads before the mirror; its stores read web storage
  // only when it first draws.
  it.each([
    ["held files only the core kept", ["/home/ana/a.txt"], [], "held"],
    ["no held files, though web storage still had some", [], ["/home/ana/old.txt"], "idle"],
  ])("draws %s", async (_, core, local, state) => {
    const until = String(Date.now() + 10 * 60_000);
    const page = await open({
      host: { kv: { "venno.shelf": JSON.stringify(core), "venno.shelf.until": until }, settings: {} },
      storage: { "venno.shelf": JSON.stringify(local), "venno.shelf.until": until },
    });
    expect(await page.locator(".island-pill").getAttribute("data-state")).toBe(state);
    expect(opened!.errors).toEqual([]);
  });

  it("loads and migrates the settings, then writes changes back once after a burst", async () => {
    const page = await open({
      host: {
        kv: {},
        settings: {
          position: { anchor: "left", marginTop: "8" },
          hover: { icons: ["music", "settings", "downloads"] },
        },
      },
    });
    let sets = (await calls()).filter((c) => c.name === "settings_set");
    expect(sets).toHaveLength(1);
    const migrated = sets[0].args.value as any;
    expect(migrated.hover.icons).toEqual(["search", "music", "downloads", "transfer", "settings"]);
    expect(migrated.position).toEqual({ anchor: "left", marginTop: 6, marginX: 24, customX: 0, monitor: 0 });

    await page.evaluate(() => {
      const store = (window as any).__VENNO_TEST__.settings;
      for (let r = 10; r <= 20; r++) store.update((d: any) => ({ ...d, size: { ...d.size, radius: r } }));
      store.update((d: any) => ({ ...d, position: { ...d.position, monitor: 1.5 } }));
    });
    await page.waitForFunction(
      () => (window as any).__fake.calls.filter((c: any) => c.name === "settings_set").length === 2,
    );
    // The whole burst went out as one write: a flush now finds nothing pending.
    await page.evaluate(() => window.dispatchEvent(new Event("pagehide")));
    sets = (await calls()).filter((c) => c.name === "settings_set");
    expect(sets).toHaveLength(2);
    const written = sets[1].args.value as any;
    expect(written.size.radius).toBe(20);
    expect(written.position.monitor).toBe(2);
    expect(written.hover.icons[0]).toBe("search");
  });

  it("writes a pending change at once when the core asks for a flush", async () => {
    const page = await open({ host: { kv: {}, settings: {} } });
    await page.evaluate(() => {
      (window as any).__VENNO_TEST__.settings.update((d: any) => ({ ...d, language: "en" }));
      (window as any).__fake.emit("island://flush");
    });
    const sets = (await calls()).filter((c) => c.name === "settings_set");
    expect(sets.map((c) => (c.args.value as any).language)).toEqual(["en"]);
  });

  it("still draws when the core's store cannot be read", async () => {
    const page = await open({
      host: { kv: { "venno.shelf": "[1]" }, settings: {}, fail: { kv_all: "estado bloqueado" } },
    });
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBeNull();
    await page.evaluate(() => localStorage.setItem("venno.shelf", "[2]"));
    expect((await calls()).filter((c) => c.name === "kv_set")).toEqual([]);
    expect(opened!.errors).toEqual([]);
  });

  it("runs on its defaults in a plain browser", async () => {
    const page = await open({ storage: { "venno.shelf": "[3]" } });
    expect(await page.evaluate(() => "__VENNO_HOST__" in window)).toBe(false);
    await page.evaluate(() => localStorage.setItem("venno.shelf", "[4]"));
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBe("[4]");
    expect(await violations()).toEqual([]);
    expect(opened!.errors).toEqual([]);
  });
});
