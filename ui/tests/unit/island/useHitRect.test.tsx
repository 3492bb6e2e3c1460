// The rectangle the core lets clicks through around: the island joined with
// the open menu and what the page draws over itself, at most one per display
// frame.
import { act, createRef } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { loadInHost } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";
import type { FakeHostOptions } from "../../support/fakeHost";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useHitRect"));

const FRAME = 16;

function boxed(x: number, y: number, w: number, h: number, radii: string[] = []): HTMLDivElement {
  const el = document.createElement("div");
  el.getBoundingClientRect = () => new DOMRect(x, y, w, h);
  const corners = ["borderTopLeftRadius", "borderTopRightRadius", "borderBottomRightRadius", "borderBottomLeftRadius"];
  corners.forEach((corner, i) => {
    if (radii[i] !== undefined)
      el.style.setProperty(
        corner.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase()),
        radii[i],
      );
  });
  document.body.appendChild(el);
  return el;
}

async function mount(options?: FakeHostOptions) {
  const root = page.root();
  const { fake } = await loadInHost(options);
  const { useHitRect } = await import("../../../src/island/useHitRect");
  const island = createRef<HTMLElement>() as { current: HTMLElement | null };
  const menu = createRef<HTMLElement>() as { current: HTMLElement | null };
  island.current = boxed(387, 6, 126, 34);
  const hook = await renderHook(root, (watch: unknown[]) => useHitRect(island, menu, watch), [126]);
  const sent = () => fake.callsOf("island_set_hit_rect").map((c) => c.args.rect);
  const outlines = () => fake.callsOf("island_set_hit_rect").map((c) => c.args.outline);
  return { fake, hook, island, menu, sent, outlines };
}

describe("hit rectangle", () => {
  it("sends the island's box on the next frame after mounting", async () => {
    const { sent } = await mount();
    expect(sent()).toEqual([]);
    await advance(FRAME);
    expect(sent()).toEqual([{ x: 387, y: 6, w: 126, h: 34 }]);
  });

  it("sends one rectangle for many requests within a frame", async () => {
    const { hook, sent } = await mount();
    await advance(FRAME);
    await act(async () => {
      for (let i = 0; i < 10; i++) hook.current().measure();
    });
    await advance(FRAME);
    expect(sent()).toHaveLength(2);
  });

  it("measures again when what it watches changes", async () => {
    const { hook, island, sent } = await mount();
    await advance(FRAME);
    island.current = boxed(225, 6, 450, 400);
    await hook.rerender([450]);
    await advance(FRAME);
    expect(sent().at(-1)).toEqual({ x: 225, y: 6, w: 450, h: 400 });
  });

  it("takes in the open context menu", async () => {
    const { hook, menu, sent } = await mount();
    menu.current = boxed(480, 30, 214, 300);
    await act(async () => hook.current().measure());
    await advance(FRAME);
    expect(sent().at(-1)).toEqual({ x: 387, y: 6, w: 480 + 214 - 387, h: 330 - 6 });
  });

  it("takes in what is drawn over the page while it shows, and measures again as it comes and goes", async () => {
    const { sent } = await mount();
    const { pageOverlays } = await import("../../../src/lib/overlays");
    await advance(FRAME);
    const viewer = boxed(0, 0, 900, 640);
    await act(async () => pageOverlays.set([viewer]));
    await advance(FRAME);
    expect(sent().at(-1)).toEqual({ x: 0, y: 0, w: 900, h: 640 });
    await act(async () => pageOverlays.set([]));
    await advance(FRAME);
    expect(sent().at(-1)).toEqual({ x: 387, y: 6, w: 126, h: 34 });
  });

  it("sends each part's outline with its drawn corners", async () => {
    const { hook, island, menu, outlines } = await mount();
    island.current = boxed(387, 6, 126, 34, ["17px", "17px", "17px", "17px"]);
    // A notch: square at the top; a menu with corners in % and elliptical.
    menu.current = boxed(480, 30, 200, 300, ["0px", "0px", "10%", "12px 8px"]);
    await act(async () => hook.current().measure());
    await advance(FRAME);
    expect(outlines().at(-1)).toEqual([
      { x: 387, y: 6, w: 126, h: 34, r: [17, 17, 17, 17] },
      { x: 480, y: 30, w: 200, h: 300, r: [0, 0, 20, 8] },
    ]);
  });

  it.each([
    ["12px", 12],
    ["50%", 17],
    ["40px 10px", 10],
    ["", 0],
    ["-3px", 0],
  ])("reads a corner of %j on a 126 × 34 box as %i px", async (value, px) => {
    const { cornerRadius } = await import("../../../src/island/useHitRect");
    expect(cornerRadius(value, 126, 34)).toBe(px);
  });

  it("follows an animation frame by frame and once more when it ends", async () => {
    const { hook, sent } = await mount();
    await advance(FRAME);
    let finish!: () => void;
    const running = { then: (done: () => void) => void (finish = done) };
    await act(async () => hook.current().followFrames(running));
    await advance(5 * FRAME);
    const during = sent().length;
    expect(during).toBeGreaterThanOrEqual(5);
    await act(async () => finish());
    await advance(5 * FRAME);
    expect(sent().length).toBe(during + 1);
  });

  it("ignores a core that refuses the rectangle", async () => {
    const { sent } = await mount({ fail: { island_set_hit_rect: "sin ventana" } });
    await advance(FRAME);
    expect(sent()).toHaveLength(1);
  });

  it("sends nothing once unmounted", async () => {
    const { hook, sent } = await mount();
    await act(async () => hook.current().measure());
    await act(async () => page.root().unmount());
    await advance(5 * FRAME);
    expect(sent()).toEqual([]);
  });
});
