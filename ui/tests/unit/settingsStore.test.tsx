import { act, createElement, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import type { FakeHost, FakeHostOptions } from "../support/fakeHost";
import { loadInHost, settle } from "../support/page";
import { advance, useTestRoot } from "../support/reactRoot";
import type { SettingsApi } from "../../src/store";

const page = useTestRoot({ freshPage: true });

/** Mounts a provider (in strict mode, as the page does) and hands back the latest hook value. */
async function mount(
  load: () => Promise<{ fake?: FakeHost; store: typeof import("../../src/store") }>,
): Promise<{ fake?: FakeHost; current: () => SettingsApi }> {
  // Taken before any wait: a test that overran its time must not draw into the next one's root.
  const root = page.root();
  const { fake, store } = await load();
  let latest: SettingsApi | null = null;
  function Probe() {
    latest = store.useSettings();
    return null;
  }
  const tree = (children: ReactNode) => createElement(store.SettingsProvider, null, children);
  await act(async () => {
    root.render(createElement("div", null, tree(createElement(Probe))));
  });
  await act(async () => settle());
  return { fake, current: () => latest! };
}

async function inHost(options?: FakeHostOptions) {
  const r = await mount(async () => {
    const { fake } = await loadInHost(options);
    return { fake, store: await import("../../src/store") };
  });
  return { fake: r.fake!, current: r.current };
}

const writes = (fake: FakeHost) => fake.callsOf("settings_set").map((c) => c.args.value as Record<string, any>);

describe("loading", () => {
  it("is not ready until the stored document is in, then holds it merged", async () => {
    const { fake } = await loadInHost({ settings: { language: "en" } });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fake.handlers.settings_get = async () => {
      await gate;
      return { language: "en", unknown: 1 };
    };
    const store = await import("../../src/store");
    let latest: SettingsApi | null = null;
    function Probe() {
      latest = store.useSettings();
      return null;
    }
    await act(async () => page.root().render(createElement(store.SettingsProvider, null, createElement(Probe))));
    expect(latest!.ready).toBe(false);
    await act(async () => {
      release();
      await settle();
    });
    expect(latest!.ready).toBe(true);
    expect(latest!.settings.language).toBe("en");
    expect(latest!.settings).not.toHaveProperty("unknown");
    expect(fake.callsOf("settings_get")).toHaveLength(1);
  });

  it("does not write back a document that needed no fix", async () => {
    const { fake, current } = await inHost({ settings: {} });
    expect(current().ready).toBe(true);
    await advance(1000);
    expect(writes(fake)).toEqual([]);
  });

  it("writes a migrated document back at once", async () => {
    const { fake, current } = await inHost({ settings: { hover: { icons: ["music", "settings", "downloads"] } } });
    expect(writes(fake)).toHaveLength(1);
    expect(writes(fake)[0].hover.icons).toEqual(["search", "music", "downloads", "transfer", "settings"]);
    expect(current().settings.hover.icons).toEqual(writes(fake)[0].hover.icons);
  });

  it("writes a stored fraction where the core expects a count back at once as a whole number", async () => {
    const { fake, current } = await inHost({ settings: { position: { monitor: 1.5 }, clipboard: { maxItems: 99.2 } } });
    expect(writes(fake).map((w) => [w.position.monitor, w.clipboard.maxItems])).toEqual([[2, 99]]);
    expect(current().settings.position.monitor).toBe(2);
  });

  it.each([
    ["settings_get fails", { fail: { settings_get: "error" } }],
    ["nothing was stored", {}],
    ["a profile cannot be read", { settings: { profiles: [{ name: "x" }] } }],
  ] as [string, FakeHostOptions][])(
    "runs on the defaults when %s and writes them with the first change",
    async (_w, options) => {
      const { fake, current } = await inHost(options);
      const store = await import("../../src/store");
      expect(current().ready).toBe(true);
      expect(current().settings).toEqual(store.defaultSettings);
      await advance(500);
      expect(writes(fake)).toEqual([]);
      act(() => current().set("shelfMinutes", 30));
      await advance(120);
      expect(writes(fake)).toEqual([{ ...store.defaultSettings, shelfMinutes: 30 }]);
    },
  );
});

describe("writing", () => {
  it("sends one write 120 ms after the last of a burst of changes", async () => {
    const { fake, current } = await inHost({ settings: {} });
    for (let i = 0; i < 40; i++) {
      act(() => current().patch("size", { radius: i }));
      await advance(50);
    }
    expect(writes(fake)).toEqual([]);
    await advance(69);
    expect(writes(fake)).toEqual([]);
    await advance(1);
    expect(writes(fake)).toHaveLength(1);
    expect(writes(fake)[0].size.radius).toBe(39);
    await advance(1000);
    expect(writes(fake)).toHaveLength(1);
  });

  it.each([
    ["the core's flush event", (fake: FakeHost) => fake.emit("island://flush")],
    ["pagehide", () => window.dispatchEvent(new Event("pagehide"))],
    ["beforeunload", () => window.dispatchEvent(new Event("beforeunload"))],
    ["visibilitychange", () => document.dispatchEvent(new Event("visibilitychange"))],
  ] as [string, (fake: FakeHost) => void][])(
    "sends the pending document at once on %s, and only once",
    async (_w, trigger) => {
      const { fake, current } = await inHost({ settings: {} });
      act(() => current().patch("idle", { content: "clock" }));
      await advance(50);
      act(() => trigger(fake));
      expect(writes(fake)).toHaveLength(1);
      expect(writes(fake)[0].idle.content).toBe("clock");
      await advance(500);
      act(() => trigger(fake));
      expect(writes(fake)).toHaveLength(1);
    },
  );

  it("shallow-merges a patch and replaces a set key", async () => {
    const { current } = await inHost({ settings: {} });
    act(() => current().patch("ai", { model: "m", avatar: { ...current().settings.ai.avatar, hue: 90 } }));
    expect(current().settings.ai).toMatchObject({ provider: "none", model: "m", avatar: { hue: 90, size: 26 } });
    act(() => current().set("profiles", []));
    act(() => current().update((d) => ({ ...d, language: "en" })));
    expect(current().settings.language).toBe("en");
  });

  it("ignores a refused write and writes the document again with the next change", async () => {
    const { fake, current } = await inHost({ settings: {}, fail: { settings_set: "disco lleno" } });
    act(() => current().set("shelfMinutes", 5));
    await advance(120);
    expect(current().settings.shelfMinutes).toBe(5);
    delete fake.fail.settings_set;
    act(() => current().set("language", "en"));
    await advance(120);
    expect(writes(fake).map((w) => [w.shelfMinutes, w.language])).toEqual([
      [5, "es"],
      [5, "en"],
    ]);
    expect(fake.settings).toMatchObject({ shelfMinutes: 5, language: "en" });
  });

  it("never sends a fraction or a negative number where the core expects a count", async () => {
    const { fake, current } = await inHost({ settings: {} });
    act(() => current().patch("position", { monitor: 1.4 }));
    act(() => current().patch("clipboard", { maxItems: -20 }));
    await advance(120);
    expect(writes(fake)[0].position.monitor).toBe(1);
    expect(writes(fake)[0].clipboard.maxItems).toBe(0);
    expect(current().settings.position.monitor).toBe(1);
  });
});

describe("useSettings", () => {
  it("throws outside a provider", async () => {
    const store = await import("../../src/store");
    function Lonely() {
      store.useSettings();
      return null;
    }
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    let thrown: unknown;
    try {
      await act(async () => page.root().render(createElement(Lonely)));
    } catch (e) {
      thrown = e;
    }
    spy.mockRestore();
    expect(String(thrown)).toContain("useSettings fuera de SettingsProvider");
  });

  it("outside the shell is ready at once on the defaults and ignores refused writes", async () => {
    const { current } = await mount(async () => ({ store: await import("../../src/store") }));
    const store = await import("../../src/store");
    expect(current().ready).toBe(true);
    expect(current().settings).toEqual(store.defaultSettings);
    act(() => current().set("language", "en"));
    await advance(200);
    expect(current().settings.language).toBe("en");
  });
});
