import { describe, expect, it } from "vitest";
import { springPath, springTiming } from "../../src/avatar/spring";
import { expressionMove, gestureMove, poseAt, transformOf } from "../../src/avatar/moves";
import { stepsFor, stepTimes } from "../../src/avatar/glide";

describe("springs as CSS timing", () => {
  it.each([
    // stiffness, damping, mass, overshoots, rough settling time in s
    [230, 17, 0.6, true, 0.45],
    [160, 17, 0.6, true, 0.5],
    [900, 40, 1, true, 0.3],
    [520, 26, 1, true, 0.4],
    [140, 17, 0.6, false, 0.5],
    [200, 40, 1, false, 0.5],
    [380, 12, 1, true, 0.9],
  ])("spring %i/%i/%f: overshoots %s, rests after about %f s", (k, c, m, overshoots, seconds) => {
    const path = springPath(k, c, m);
    expect(path.at(0)).toBe(0);
    expect(path.at(path.seconds)).toBe(1);
    expect(path.seconds).toBeGreaterThan(seconds * 0.5);
    expect(path.seconds).toBeLessThan(seconds * 2);
    let peak = 0;
    for (let s = 0; s <= path.seconds; s += 0.005) peak = Math.max(peak, path.at(s));
    expect(peak > 1.001).toBe(overshoots);

    const timing = springTiming(k, c, m);
    expect(timing.ms).toBe(Math.round(path.seconds * 1000));
    // jsdom knows no linear(): the fallback curve.
    expect(timing.easing).toMatch(/^(linear\(0, .*, 1\)|cubic-bezier\(.*\))$/);
  });
});

describe("avatar moves", () => {
  it.each([
    [{}, "none"],
    [{ y: -5 }, "translate(0px, -5px)"],
    [{ sx: 1.06, sy: 0.93, y: 2 }, "translate(0px, 2px) scale(1.06, 0.93)"],
    [{ rotate: -7, y: -2.4 }, "translate(0px, -2.4px) rotate(-7deg)"],
  ])("writes %o as %s", (parts, text) => {
    expect(transformOf(parts)).toBe(text);
  });

  it("starts and ends every one-off move at rest, and keeps only the talking bob going", () => {
    for (const e of ["happy", "error", "surprised", "sending", "talking"] as const) {
      const move = expressionMove(e)!;
      expect(transformOf(move.poses[0])).toBe("none");
      expect(transformOf(move.poses.at(-1)!)).toBe("none");
      expect(move.forever ?? false).toBe(e === "talking");
    }
    // Receiving stays a little raised; the rest go back to rest from where they are.
    const receiving = expressionMove("receiving")!;
    expect(receiving.holds && transformOf(receiving.poses.at(-1)!)).toBe("translate(0px, -1.5px)");
    for (const e of ["idle", "listening", "thinking", "sleep"] as const) expect(expressionMove(e)).toBeNull();
    expect(gestureMove("hop")!.ms).toBe(500);
    expect(gestureMove("wiggle")!.ms).toBe(600);
    expect(gestureMove("glanceL")).toBeNull();
  });

  it.each([
    [0, 0, 1],
    [0.5, -5, 1.01],
    [1 / 6, -5 / 3, 1.025],
    [1, 0, 1],
  ])("poses the hop at %f of its time: y %f, vertical scale %f", (f, y, sy) => {
    const at = poseAt(gestureMove("hop")!, f);
    expect(at.y).toBeCloseTo(y, 5);
    expect(at.sy).toBeCloseTo(sy, 5);
  });
});

describe("gliding in steps", () => {
  it.each([
    // on-screen px, steps
    [0.3, 1],
    [1.6, 1],
    [4, 1],
    [4.5, 2],
    [15, 5],
  ])("moves %f px in %i step(s)", (px, n) => {
    expect(stepsFor(px)).toBe(n);
  });

  it("takes its steps when the spring would reach them, the first at once", () => {
    const times = stepTimes([230, 17, 0.6], 4);
    expect(times[0]).toBe(0);
    for (let i = 1; i < times.length; i++) expect(times[i]).toBeGreaterThan(times[i - 1]);
    expect(times.at(-1)!).toBeLessThan(springTiming(230, 17, 0.6).ms);
  });
});
