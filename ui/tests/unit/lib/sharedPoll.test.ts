// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sharedPoll } from "../../../src/lib/sharedPoll";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

/** A poll whose calls answer 1, 2, 3 … (or fail while `failing`), with the clock time of each call. */
function counted() {
  const state = { calls: [] as number[], failing: false };
  const poll = sharedPoll(async () => {
    state.calls.push(Date.now());
    if (state.failing) throw "sin datos";
    return state.calls.length;
  });
  return { state, poll };
}

/** Follows the poll and keeps when each tick came and what it got (null for a failure). */
function follow(poll: ReturnType<typeof counted>["poll"], periodMs: number) {
  const ticks: { at: number; got: number | null }[] = [];
  const stop = poll.every(periodMs, (reading) => {
    const at = Date.now();
    void reading.then(
      (got) => ticks.push({ at, got }),
      () => ticks.push({ at, got: null }),
    );
  });
  return { ticks, at: () => ticks.map((t) => t.at), got: () => ticks.map((t) => t.got), stop };
}

describe("shared poll", () => {
  const every = (from: number, to: number, step: number) =>
    Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);

  it.each([
    // [case, first period, second period joining 400 ms later, the calls' times, the second's tick times]
    ["a slower view rides on the faster one's ticks", 1000, 3000, every(0, 6000, 1000), [400, 3000, 6000]],
    ["views of the same rhythm tick together", 1000, 1000, every(0, 6000, 1000), [400, ...every(1000, 6000, 1000)]],
    ["a faster view that joins later drives", 3000, 1000, [0, ...every(1400, 6400, 1000)], every(400, 6400, 1000)],
  ])("%s: one call per tick of the fastest", async (_, first, second, calls, secondTicks) => {
    const { state, poll } = counted();
    const a = follow(poll, first);
    await vi.advanceTimersByTimeAsync(400);
    // It starts on the answer the first view got.
    const b = follow(poll, second);
    await vi.advanceTimersByTimeAsync(6200);
    expect(state.calls).toEqual(calls);
    expect(b.at()).toEqual(secondTicks);
    // The first view keeps its period, after at most one shorter or longer first interval.
    const gaps = a
      .at()
      .slice(2)
      .map((t, i) => t - a.at()[i + 1]);
    expect(new Set(gaps)).toEqual(new Set([first]));
    a.stop();
    b.stop();
  });

  it("joins a call on its way instead of asking again", async () => {
    let answer: (v: number) => void = () => {};
    let calls = 0;
    const poll = sharedPoll(
      () =>
        new Promise<number>((ok) => {
          calls++;
          answer = ok;
        }),
    );
    const got: Promise<number>[] = [];
    const stopFast = poll.every(1000, (r) => got.push(r));
    const stopSlow = poll.every(2000, (r) => got.push(r));
    answer(7);
    expect(await Promise.all(got)).toEqual([7, 7]);
    expect(calls).toBe(1);
    stopFast();
    stopSlow();
  });

  it("keeps the slower rhythm once the faster view leaves, asks again after a failure, and stops", async () => {
    const { state, poll } = counted();
    const fast = follow(poll, 1000);
    const slow = follow(poll, 2000);
    await vi.advanceTimersByTimeAsync(2500);
    expect(slow.got()).toEqual([1, 3]);
    state.failing = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(fast.got().at(-1)).toBeNull();
    state.failing = false;
    fast.stop();
    await vi.advanceTimersByTimeAsync(4000);
    expect(slow.at()).toEqual([0, 2000, 4000, 6000]);
    expect(slow.got()).toEqual([1, 3, 5, 6]);
    slow.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(state.calls).toHaveLength(6);
    expect(vi.getTimerCount()).toBe(0);
  });
});
