// The gate the deferred code waits behind: shut while the boot holds it, open
// on the first frame or, for a page that starts hidden, after a limit.
import { act, createElement, Suspense } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { advance, useTestRoot } from "../../support/reactRoot";

type Gate = typeof import("../../../src/lib/firstFrame");

const page = useTestRoot();

let gate: Gate;

beforeEach(async () => {
  vi.resetModules();
  gate = await import("../../../src/lib/firstFrame");
});

function View() {
  return createElement("p", null, "diferida");
}

function renderDeferred() {
  const load = vi.fn(async () => View);
  const Deferred = gate.deferredView(load);
  return {
    load,
    render: () =>
      act(async () => {
        page.root().render(createElement(Suspense, { fallback: null }, createElement(Deferred)));
      }),
  };
}

const shown = () => page.container().textContent;

describe("code deferred to the first frame", () => {
  it("loads at once on a page whose boot never held it", async () => {
    const view = renderDeferred();
    await view.render();
    await advance(0);
    expect(shown()).toBe("diferida");
  });

  it("waits for the first frame, then loads the view and every chunk registered for after it", async () => {
    gate.holdUntilFirstFrame();
    const view = renderDeferred();
    const other = vi.fn(async () => null);
    gate.preloadAfterFirstFrame(other);
    await view.render();
    await advance(100);
    expect(view.load).not.toHaveBeenCalled();
    expect(shown()).toBe("");

    await act(async () => gate.firstFrameShown());
    await advance(1000);
    expect(shown()).toBe("diferida");
    expect(other).toHaveBeenCalledTimes(1);
    // The view's own chunk was asked for by its render and by the preload.
    expect(view.load).toHaveBeenCalledTimes(2);
  });

  it("opens after the limit on a page that draws no frame (started hidden)", async () => {
    gate.holdUntilFirstFrame();
    let opened = false;
    void gate.afterFirstFrame().then(() => (opened = true));
    await vi.advanceTimersByTimeAsync(gate.FIRST_FRAME_LIMIT_MS - 1);
    expect(opened).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(opened).toBe(true);
  });
});
