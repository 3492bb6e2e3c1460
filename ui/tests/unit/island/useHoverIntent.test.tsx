// Hover timing: delays, the hold after a panel closes, the extra grid.
import { act } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { loadInHost } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useHoverIntent"));

async function mount(enabled = true) {
  const root = page.root();
  const { fake } = await loadInHost();
  const { useHoverIntent } = await import("../../../src/island/useHoverIntent");
  const hook = await renderHook(root, (on: boolean) => useHoverIntent(on), enabled);
  const raw = (over: boolean) => act(async () => hook.current().setRaw(over));
  return { fake, hook, raw, shown: () => hook.current().shown };
}

describe("hover intent", () => {
  it("shows after 120 ms of hover and hides 500 ms after it ends", async () => {
    const { hook, raw, shown } = await mount();
    await raw(true);
    await advance(119);
    expect(shown()).toBe(false);
    await advance(1);
    expect(shown()).toBe(true);
    await raw(false);
    await advance(499);
    expect(shown()).toBe(true);
    await advance(1);
    expect(shown()).toBe(false);
    expect(hook.current().moreOpen).toBe(false);
  });

  it("follows the core's hover events", async () => {
    const { fake, shown } = await mount();
    await act(async () => void fake.emit("island://hover", true));
    await advance(120);
    expect(shown()).toBe(true);
    await act(async () => void fake.emit("island://hover", false));
    await advance(500);
    expect(shown()).toBe(false);
  });

  it("ignores a pass shorter than the show delay", async () => {
    const { raw, shown } = await mount();
    await raw(true);
    await advance(100);
    await raw(false);
    await advance(2000);
    expect(shown()).toBe(false);
  });

  it("holds hover for 4 s after a hold, however short the pointer stayed", async () => {
    const { hook, shown } = await mount();
    await act(async () => hook.current().hold());
    expect(shown()).toBe(true);
    await advance(3999);
    expect(shown()).toBe(true);
    await advance(1);
    expect(shown()).toBe(false);
  });

  it("never shows, nor holds, while turned off", async () => {
    const { hook, raw, shown } = await mount(false);
    await raw(true);
    await act(async () => hook.current().hold());
    await advance(1000);
    expect(shown()).toBe(false);
  });

  it("hides at once on request and closes the extra grid with it", async () => {
    const { hook, raw, shown } = await mount();
    await raw(true);
    await advance(120);
    await act(async () => hook.current().setMoreOpen(true));
    expect(hook.current().moreOpen).toBe(true);
    await act(async () => hook.current().hide());
    expect(shown()).toBe(false);
    expect(hook.current().moreOpen).toBe(false);
  });

  it("turning it off hides it", async () => {
    const { hook, raw, shown } = await mount();
    await raw(true);
    await advance(120);
    await hook.rerender(false);
    expect(shown()).toBe(false);
  });
});
