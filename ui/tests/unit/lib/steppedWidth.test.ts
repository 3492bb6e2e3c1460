import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SteppedWidth, easeStepFractions } from "../../../src/lib/steppedWidth";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A fill in a track of `trackPx` pixels, with every width written to it, in order. */
function bar(trackPx: number) {
  const track = document.createElement("div");
  Object.defineProperty(track, "clientWidth", { value: trackPx });
  const fill = document.createElement("div");
  track.appendChild(fill);
  const writes: string[] = [];
  const times: number[] = [];
  new MutationObserver(() => {
    writes.push(fill.style.width);
    times.push(Date.now());
  }).observe(fill, { attributes: true });
  return { fill, writes, times };
}

const flush = () => new Promise<void>((ok) => queueMicrotask(ok));

describe("stepped bar width", () => {
  it("follows the ease: starts at once, each step later than the last, all within the duration", () => {
    expect(easeStepFractions(1)).toEqual([0]);
    const f = easeStepFractions(8);
    expect(f[0]).toBe(0);
    for (let i = 1; i < f.length; i++) expect(f[i]).toBeGreaterThan(f[i - 1]);
    expect(f[f.length - 1]).toBeLessThan(1);
    // `ease` covers most of its way early: half the steps are done well before half the time.
    expect(f[4]).toBeLessThan(0.35);
  });

  it.each([
    ["the first value", 170, [null, 40], ["40%"], 0],
    ["an unchanged value", 170, [40, 40], [], 0],
    ["a change under half a pixel", 170, [40, 40.2], [], 0],
    ["a change of two pixels, in one frame", 170, [40, 41.2], ["41.2%"], 0],
    ["a bar not laid out yet, at once", 0, [40, 90], ["90%"], 0],
  ])("draws %s", async (_name, trackPx, [from, to], expected, pending) => {
    const { fill, writes } = bar(trackPx);
    const mover = new SteppedWidth();
    if (from !== null) mover.to(fill, from, 400);
    await flush();
    writes.length = 0;
    mover.to(fill, to as number, 400);
    await flush();
    expect(writes).toEqual(expected);
    expect(vi.getTimerCount()).toBe(pending);
  });

  it("moves far in steps of a few pixels, one frame each at most, and ends on the value; a new value cuts it short", async () => {
    const { fill, writes, times } = bar(120);
    const mover = new SteppedWidth();
    mover.to(fill, 0, 400);
    await flush();
    writes.length = 0;
    times.length = 0;
    // 120 px at 3 px a step: 40 steps, capped at one per 16 ms of 400. The
    // ease's first steps come closer together than frames: a frame draws the
    // last step due by then, and a step waits for its frame.
    mover.to(fill, 100, 400);
    const steps = easeStepFractions(25);
    await vi.advanceTimersByTimeAsync(steps[1] * 400);
    expect(writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(400);
    expect(writes.length).toBeGreaterThan(12);
    expect(writes.length).toBeLessThanOrEqual(25);
    expect(writes.at(-1)).toBe("100%");
    const values = writes.map(parseFloat);
    for (let i = 1; i < values.length; i++) {
      expect(values[i]).toBeGreaterThan(values[i - 1]);
      expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(16);
    }

    mover.to(fill, 0, 400);
    await vi.advanceTimersByTimeAsync(50);
    mover.to(fill, 50, 400);
    await vi.advanceTimersByTimeAsync(400);
    expect(fill.style.width).toBe("50%");
    expect(vi.getTimerCount()).toBe(0);
  });
});
