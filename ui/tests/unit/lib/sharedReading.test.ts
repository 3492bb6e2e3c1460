import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollShared, sharedReading } from "../../../src/lib/sharedReading";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A reading whose calls answer 1, 2, 3 … (or fail while `failing`), counted. */
function counted() {
  const state = { calls: 0, failing: false };
  const reading = sharedReading(async () => {
    state.calls++;
    if (state.failing) throw "sin datos";
    return state.calls;
  });
  return { state, reading };
}

/** Polls and keeps what each tick got (null for a failure). */
function follow(reading: ReturnType<typeof counted>["reading"], periodMs: number) {
  const got: (number | null)[] = [];
  const stop = pollShared(
    reading,
    periodMs,
    (next) =>
      void next.then(
        (v) => got.push(v),
        () => got.push(null),
      ),
  );
  return { got, stop };
}

describe("shared reading", () => {
  it.each([
    // [periods, calls over 6 s after the first ticks]
    ["a slower poller takes the faster one's answers", [1000, 3000], 6],
    ["pollers of the same rhythm share one call", [1000, 1000], 6],
    ["the fastest drives whichever joined first", [3000, 1000], 6],
  ])("%s", async (_, periods, calls) => {
    const { state, reading } = counted();
    const [first, second] = periods;
    const a = follow(reading, first);
    await vi.advanceTimersByTimeAsync(400);
    const b = follow(reading, second);
    await vi.advanceTimersByTimeAsync(0);
    const start = state.calls;
    await vi.advanceTimersByTimeAsync(6000);
    expect(state.calls - start).toBe(calls);
    // Each poller still ticks at its own rhythm.
    expect(a.got).toHaveLength(1 + Math.floor(6400 / first));
    expect(b.got).toHaveLength(1 + Math.floor(6000 / second));
    a.stop();
    b.stop();
  });

  it("joins a call on its way instead of asking again", async () => {
    let answer: (v: number) => void = () => {};
    let calls = 0;
    const reading = sharedReading(
      () =>
        new Promise<number>((ok) => {
          calls++;
          answer = ok;
        }),
    );
    const fast = reading.join(1000);
    const slow = reading.join(2000);
    const both = Promise.all([fast.read(), slow.read(), fast.read()]);
    answer(7);
    expect(await both).toEqual([7, 7, 7]);
    expect(calls).toBe(1);
  });

  it("asks for itself once the faster poller left, or when its answer is missing or stale", async () => {
    const { state, reading } = counted();
    const fast = reading.join(1000);
    const slow = reading.join(2000);
    await fast.read();
    expect(await slow.read()).toBe(1);
    // The faster one's last call failed: nothing of this tick to share.
    state.failing = true;
    await vi.advanceTimersByTimeAsync(1000);
    await expect(fast.read()).rejects.toBe("sin datos");
    state.failing = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(await slow.read()).toBe(3);
    // Stale: the faster poller stopped ticking (a throttled timer, say).
    await vi.advanceTimersByTimeAsync(1600);
    expect(await slow.read()).toBe(4);
    fast.leave();
    expect(await slow.read()).toBe(5);
    expect(state.calls).toBe(5);
  });
});
