// The one open panel: who opens it, what closing it holds, the size override.
import { act } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { loadInHost } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/usePanelHost"));

async function mount() {
  const root = page.root();
  const { fake } = await loadInHost();
  const { usePanelHost } = await import("../../../src/island/usePanelHost");
  const { panelSizeOverride } = await import("../../../src/panels/table");
  const onOpen = vi.fn();
  const onHeldClose = vi.fn();
  const hook = await renderHook(root, () => usePanelHost({ onOpen, onHeldClose }), null);
  const open = () => hook.current().panel?.id ?? null;
  const run = (fn: () => void) => act(async () => fn());
  return { fake, hook, open, run, onOpen, onHeldClose, panelSizeOverride };
}

describe("panel host", () => {
  it("opens known panels from the core and ignores unknown ids", async () => {
    const { fake, hook, open, run, onOpen } = await mount();
    await run(() => fake.emit("island://open-panel", "no-such-panel"));
    expect(open()).toBeNull();
    expect(onOpen).not.toHaveBeenCalled();
    await run(() => fake.emit("island://open-panel", "shelf"));
    expect(open()).toBe("shelf");
    expect(hook.current().current()).toBe("shelf");
    expect(onOpen).toHaveBeenCalledTimes(1);
    await run(() => hook.current().open("notifications"));
    expect(open()).toBe("notifications");
  });

  it("opens known panels from the page's window event and ignores other details", async () => {
    const { open, run, onOpen } = await mount();
    const send = (detail: unknown) => window.dispatchEvent(new CustomEvent("venno-open", { detail }));
    await run(() => send(7));
    await run(() => send("no-such-panel"));
    expect(open()).toBeNull();
    expect(onOpen).not.toHaveBeenCalled();
    await run(() => send("notifications"));
    expect(open()).toBe("notifications");
  });

  it.each([
    ["its button or Escape", true, 1],
    ["code that closes it plainly", false, 0],
  ])("closing by %s holds hover: %s", async (_how, hold, holds) => {
    const { hook, open, run, onHeldClose } = await mount();
    await run(() => hook.current().open("shelf"));
    await run(() => hook.current().close(hold));
    expect(open()).toBeNull();
    expect(onHeldClose).toHaveBeenCalledTimes(holds);
    // Closing when nothing is open holds nothing.
    await run(() => hook.current().close(true));
    expect(onHeldClose).toHaveBeenCalledTimes(holds);
  });

  it("closes without a hold on a click outside the island", async () => {
    const { fake, hook, open, run, onHeldClose } = await mount();
    await run(() => hook.current().open("shelf"));
    await run(() => fake.emit("island://outside-click"));
    expect(open()).toBeNull();
    expect(onHeldClose).not.toHaveBeenCalled();
  });

  it("forgets a panel's size override when another panel opens or it closes, not when it opens again", async () => {
    const { hook, run, panelSizeOverride } = await mount();
    await run(() => hook.current().open("shelf"));
    panelSizeOverride.set({ w: 600, h: 300 });
    await run(() => hook.current().open("shelf"));
    expect(panelSizeOverride.get()).toEqual({ w: 600, h: 300 });
    await run(() => hook.current().open("notifications"));
    expect(panelSizeOverride.get()).toBeNull();
    panelSizeOverride.set({ w: 600, h: 300 });
    await run(() => hook.current().close(false));
    expect(panelSizeOverride.get()).toBeNull();
  });

  it("stops following the core once unmounted", async () => {
    const { fake } = await mount();
    expect(fake.listenerCount("island://open-panel")).toBe(1);
    await act(async () => page.root().unmount());
    expect(fake.listenerCount("island://open-panel")).toBe(0);
    expect(fake.listenerCount("island://outside-click")).toBe(0);
  });
});
