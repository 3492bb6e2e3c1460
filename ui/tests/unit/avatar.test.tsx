import { Profiler, act, createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { advance, useTestRoot } from "../support/reactRoot";
import { eyeForm, lookFromCursor, canBlink, type Gesture } from "../../src/avatar/geometry";
import { useAvatarSleep, useIdleLife, type IdleLife, type IdleLifeInput } from "../../src/avatar/life";
import { avatarStyles } from "../../src/avatar/styles";

const t = useTestRoot();

function mountHook<T>(hook: () => T): () => T {
  let latest: T;
  function Probe() {
    latest = hook();
    return null;
  }
  act(() => t.root().render(createElement(Probe)));
  return () => latest;
}

describe("avatar mood", () => {
  it("returns to idle after its time, and a newer mood replaces the pending return", async () => {
    vi.resetModules();
    const { avatarMood, setAvatarMood } = await import("../../src/avatar/mood");
    expect(avatarMood.get()).toBe("idle");
    setAvatarMood("surprised", 1200);
    expect(avatarMood.get()).toBe("surprised");
    await vi.advanceTimersByTimeAsync(1000);
    setAvatarMood("happy", 1300);
    await vi.advanceTimersByTimeAsync(1299);
    expect(avatarMood.get()).toBe("happy");
    await vi.advanceTimersByTimeAsync(1);
    expect(avatarMood.get()).toBe("idle");

    setAvatarMood("thinking");
    await vi.advanceTimersByTimeAsync(2199);
    expect(avatarMood.get()).toBe("thinking");
    await vi.advanceTimersByTimeAsync(1);
    expect(avatarMood.get()).toBe("idle");
  });
});

describe("avatar sleep", () => {
  it("sleeps at the first check after the minutes pass, and a cursor wakes it", async () => {
    const sleep = mountHook(() => useAvatarSleep(5));
    await advance(300_000);
    // Exactly five minutes is not yet more than five.
    expect(sleep().asleep).toBe(false);
    await advance(30_000);
    expect(sleep().asleep).toBe(true);

    act(() => sleep().wake());
    expect(sleep().asleep).toBe(false);
    await advance(300_000);
    expect(sleep().asleep).toBe(false);
    await advance(30_000);
    expect(sleep().asleep).toBe(true);
  });

  it("counts from the last cursor position", async () => {
    const sleep = mountHook(() => useAvatarSleep(1));
    await advance(45_000);
    act(() => sleep().wake());
    await advance(75_000); // 120 s after appearing, 75 s after the cursor
    expect(sleep().asleep).toBe(true);
    act(() => sleep().wake());
    await advance(30_000);
    expect(sleep().asleep).toBe(false);
  });

  it("never sleeps with 0 minutes", async () => {
    const sleep = mountHook(() => useAvatarSleep(0));
    await advance(24 * 3_600_000);
    expect(sleep().asleep).toBe(false);
  });
});

type Seen = { drift: { x: number; y: number }; closed: boolean; gesture: Gesture | null };

describe("avatar idle life", () => {
  /** Records every state the hook passes through over a minute. */
  async function minuteOf(input: IdleLifeInput): Promise<Seen[]> {
    const seen: Seen[] = [];
    const now = (life: IdleLife): Seen => ({
      drift: life.drift.get(),
      closed: life.closed.get(),
      gesture: life.gesture.get(),
    });
    const life = mountHook(() => {
      const life = useIdleLife(input);
      seen.push(now(life));
      return life;
    });
    life().drift.subscribe(() => seen.push(now(life())));
    life().closed.subscribe(() => seen.push(now(life())));
    life().gesture.subscribe(() => seen.push(now(life())));
    // Step by step: each act renders only the state it ends with.
    for (let t = 0; t < 60_000; t += 25) await advance(25);
    return seen;
  }

  it("blinks, glances and drifts at full animation", async () => {
    const seen = await minuteOf({ animation: "full", blinks: true, calm: true, lively: true });
    expect(seen.some((s) => s.closed)).toBe(true);
    expect(seen.some((s) => s.gesture !== null)).toBe(true);
    expect(seen.some((s) => s.drift.x !== 0)).toBe(true);
    for (const s of seen) {
      expect(Math.abs(s.drift.x)).toBeLessThanOrEqual(0.18);
      expect(Math.abs(s.drift.y)).toBeLessThanOrEqual(0.12);
    }
  });

  it("keeps blinking but stops gestures and drift at the reduced level", async () => {
    const seen = await minuteOf({ animation: "reduced", blinks: true, calm: true, lively: true });
    expect(seen.some((s) => s.closed)).toBe(true);
    expect(seen.every((s) => s.gesture === null && s.drift.x === 0 && s.drift.y === 0)).toBe(true);
  });

  it.each([
    ["off", { animation: "off", blinks: true, calm: true, lively: true }],
    ["eyes that cannot close", { animation: "full", blinks: false, calm: false, lively: true }],
  ] as const)("does nothing at all with %s", async (_, input) => {
    const seen = await minuteOf(input);
    expect(seen.every((s) => !s.closed && s.gesture === null && s.drift.x === 0)).toBe(true);
  });

  it("closes the eyes for 95 ms at a time", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5); // no double blink, a 3900-ms wait
    const life = mountHook(() => useIdleLife({ animation: "full", blinks: true, calm: false, lively: false }));
    const closed = () => life().closed.get();
    await advance(3899);
    expect(closed()).toBe(false);
    await advance(1);
    expect(closed()).toBe(true);
    await advance(94);
    expect(closed()).toBe(true);
    await advance(1);
    expect(closed()).toBe(false);
  });
});

describe("avatar eyes and look", () => {
  const shape = (id: string) => avatarStyles.find((s) => s.id === id)!.shape;

  it("gives arc-eyed styles no blink but still the cross and the sleeping arcs", () => {
    for (const id of ["cat", "fire"]) {
      expect(canBlink("idle", shape(id))).toBe(false);
      expect(eyeForm("idle", shape(id), false, false).kind).toBe("arcUp");
      expect(eyeForm("error", shape(id), false, false).kind).toBe("cross");
      expect(eyeForm("sleep", shape(id), false, false).kind).toBe("arcDown");
    }
    expect(canBlink("idle", shape("classic"))).toBe(true);
    expect(canBlink("happy", shape("classic"))).toBe(false);
  });

  it.each([
    ["idle", false, false, 8.5, 17],
    ["surprised", false, false, 11.5, 16],
    ["thinking", false, true, 8.5, 12 * 0.45],
    ["receiving", true, false, 8.5, 1.6],
  ] as const)("draws %s eyes (closed %s, squint %s) %f wide and %f high", (expression, closed, squint, w, h) => {
    expect(eyeForm(expression, "pill", closed, squint)).toEqual({ kind: "open", w, h });
  });

  it("aims at the cursor, clamped and rounded to one decimal", () => {
    const centre = { x: 450, y: 20 };
    expect(lookFromCursor([450, 20], centre)).toEqual({ x: 0, y: 0 });
    expect(lookFromCursor([850, 20], centre)).toEqual({ x: 1, y: 0 });
    expect(lookFromCursor([434, 110], centre)).toEqual({ x: 0, y: 0.5 });
    expect(Object.is(lookFromCursor([449, 19], centre).x, 0)).toBe(true);
  });
});

describe("avatar drawing without animation", () => {
  it("never blinks and changes its eyes without moving the body", async () => {
    const { Avatar } = await import("../../src/avatar/Avatar");
    const draw = (expression: "idle" | "happy" | "error") =>
      act(() => t.root().render(createElement(Avatar, { styleId: "classic", size: 64, expression, animation: "off" })));
    const svg = () => t.container().querySelector("svg")!;
    const moved = () =>
      [...svg().querySelectorAll("g")].filter((g) => {
        const t = (g as SVGGElement).style.transform;
        return t !== "" && t !== "none" && !/^translateX\(0px\) translateY\(0px\)$/.test(t);
      }).length;

    draw("idle");
    const eyes: string[] = [];
    for (let t = 0; t < 20_000; t += 50) {
      await advance(50);
      eyes.push(svg().getAttribute("data-eyes")!);
    }
    expect(new Set(eyes)).toEqual(new Set(["open"]));

    draw("happy");
    await advance(1000);
    expect(svg().getAttribute("data-eyes")).toBe("arcUp");
    expect(moved()).toBe(0);
    draw("error");
    await advance(1000);
    expect(svg().getAttribute("data-eyes")).toBe("cross");
    expect(moved()).toBe(0);
  });
});

/** Makes the page look hidden (or shown) as the engine reports it when the window is unmapped. */
async function setPageHidden(hidden: boolean) {
  Object.defineProperty(document, "visibilityState", { value: hidden ? "hidden" : "visible", configurable: true });
  await act(async () => {
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

describe("avatar out of sight", () => {
  afterEach(async () => {
    await setPageHidden(false);
  });

  it.each([
    [
      "idle life",
      () => mountHook(() => useIdleLife({ animation: "full", blinks: true, calm: true, lively: true, shown: false })),
    ],
    ["sleep checks", () => mountHook(() => useAvatarSleep(5, false))],
  ])("schedules no %s while hidden", (_, mount) => {
    mount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stops blinking, glancing and drifting while the page is hidden, and resumes when shown", async () => {
    const { Avatar } = await import("../../src/avatar/Avatar");
    act(() => t.root().render(createElement(Avatar, { styleId: "classic", size: 26, ambient: false })));
    const svg = () => t.container().querySelector("svg")!;
    expect(vi.getTimerCount()).toBeGreaterThan(0);

    await setPageHidden(true);
    expect(vi.getTimerCount()).toBe(0);
    expect(svg().getAttribute("data-shown")).toBe("no");
    const eyes = new Set<string>();
    for (let i = 0; i < 400; i++) {
      await advance(50);
      eyes.add(svg().getAttribute("data-eyes")!);
    }
    expect(eyes).toEqual(new Set(["open"]));

    await setPageHidden(false);
    expect(svg().hasAttribute("data-shown")).toBe(false);
    for (let i = 0; i < 400 && !eyes.has("closed"); i++) {
      await advance(50);
      eyes.add(svg().getAttribute("data-eyes")!);
    }
    expect(eyes.has("closed")).toBe(true);
  }, 60_000);
});

describe("avatar movement is left to the browser", () => {
  async function draw(props: Record<string, unknown>) {
    const { Avatar } = await import("../../src/avatar/Avatar");
    act(() => t.root().render(createElement(Avatar, { styleId: "classic", size: 64, ...props })));
    return t.container().querySelector("svg")!;
  }
  const eye = (svg: SVGSVGElement) => svg.querySelector<SVGGElement>(".av-eye")!;
  const lid = (svg: SVGSVGElement) => svg.querySelector<SVGGElement>(".av-lid")!;

  it("blinks by squeezing the eye, and opens it again", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5); // a 3900-ms wait, no second blink
    const svg = await draw({ lively: false, expression: "thinking" });
    expect(lid(svg).style.transform).toBe("");
    await advance(3900);
    expect(svg.getAttribute("data-eyes")).toBe("closed");
    await advance(90);
    // 1.6 of the 12 a thinking eye is high.
    expect(lid(svg).style.transform).toBe(`scale(1, ${Math.round((1.6 / 12) * 1000) / 1000})`);
    // Step by step: each act renders only the state it ends with.
    for (let i = 0; i < 24; i++) await advance(25);
    expect(svg.getAttribute("data-eyes")).toBe("open");
    expect(lid(svg).style.transform).toBe("");
  });

  /** Draws an avatar and counts its renders from then on. */
  async function drawCounted(props: Record<string, unknown>) {
    const { Avatar } = await import("../../src/avatar/Avatar");
    let renders = 0;
    const avatar = createElement(Avatar, { styleId: "classic", size: 64, ...props });
    act(() => t.root().render(createElement(Profiler, { id: "avatar", onRender: () => renders++ }, avatar)));
    renders = 0;
    return { svg: t.container().querySelector("svg")!, renders: () => renders };
  }

  it("blinks without a render: the eyes and the drawing's state change by themselves", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5); // a 3900-ms wait, no second blink
    const { svg, renders } = await drawCounted({ lively: false, expression: "thinking" });
    const shine = svg.querySelector("circle[fill='#fff']")!;
    await advance(3900);
    expect(svg.getAttribute("data-eyes")).toBe("closed");
    expect(shine.getAttribute("display")).toBe("none");
    await advance(95 + 600);
    expect(svg.getAttribute("data-eyes")).toBe("open");
    expect(shine.getAttribute("display")).toBe("inline");
    expect(renders()).toBe(0);
  });

  it.each([
    // random, gesture, what shows it
    [0.5, "glanceUp", (svg: SVGSVGElement) => svg.querySelector<SVGGElement>(".av-eye")!.style.transform],
    [0.6, "tilt", (svg: SVGSVGElement) => svg.querySelector<SVGGElement>(".av-tilt")!.style.transform],
    [0.85, "squint", (svg: SVGSVGElement) => svg.querySelector<SVGGElement>(".av-lid")!.style.transform],
  ] as const)("plays a gesture without a render (%s: %s)", async (r, _, shows) => {
    // A constant draw keeps the drift still; the gesture comes 3000 + r × 4000 ms in.
    vi.spyOn(Math, "random").mockReturnValue(r);
    const { svg, renders } = await drawCounted({ lively: true });
    await advance(3000 + r * 4000 - 1);
    const before = shows(svg);
    const seen = new Set<string>();
    for (let i = 0; i < 40; i++) {
      await advance(25);
      seen.add(shows(svg));
    }
    seen.delete(before);
    expect(seen.size).toBeGreaterThan(0);
    expect(renders()).toBe(0);
  });

  it("glances and drifts by moving the eyes", async () => {
    let seed = 7;
    vi.spyOn(Math, "random").mockImplementation(() => (seed = (seed * 16807) % 2147483647) / 2147483647);
    const svg = await draw({ lively: true });
    const offsets = new Set<string>();
    for (let i = 0; i < 600; i++) {
      await advance(50);
      offsets.add(eye(svg).style.transform);
    }
    // Drift: small offsets; glances: the eye 0.9 × 7 to one side.
    expect([...offsets].some((o) => /^translate\(-?[0-2](\.\d+)?px/.test(o))).toBe(true);
    expect([...offsets].some((o) => /^translate\(-?(5\.\d+|6(\.\d+)?|7)px/.test(o))).toBe(true);
  }, 60_000);

  it.each([
    // size px, transforms written, smooth
    [26, 1, false],
    [100, 2, false],
    [200, 1, true],
  ])("moves the eyes of a %i-px figure in %i step(s) (smooth %s)", async (size, steps, smooth) => {
    vi.spyOn(Math, "random").mockReturnValue(0.999); // no blink or drift within the second watched
    await draw({ size, lively: false, look: { x: 0, y: 0 } });
    const svg = t.container().querySelector("svg")!;
    const written: string[] = [];
    const seen = new MutationObserver(() => {
      const now = eye(svg).style.transform;
      if (written.at(-1) !== now) written.push(now);
    });
    seen.observe(eye(svg), { attributes: true, attributeFilter: ["style"] });
    await draw({ size, lively: false, look: { x: 1, y: 0 } });
    for (let i = 0; i < 40; i++) await advance(25);
    seen.disconnect();
    expect(written).toHaveLength(steps);
    expect(written.at(-1)).toBe("translate(7px, 0px)");
    expect(eye(svg).style.transition !== "").toBe(smooth);
  });

  it("plays the mood the pill avatar is given, and settles back to idle", async () => {
    vi.resetModules();
    const { setAvatarMood, avatarMood } = await import("../../src/avatar/mood");
    const { Avatar } = await import("../../src/avatar/Avatar");
    const { useObservable } = await import("../../src/lib/observable");
    function Pill() {
      return createElement(Avatar, {
        styleId: "classic",
        size: 26,
        expression: useObservable(avatarMood),
        ambient: false,
      });
    }
    act(() => t.root().render(createElement(Pill)));
    const svg = () => t.container().querySelector("svg")!;
    act(() => setAvatarMood("surprised", 1200));
    expect(svg().getAttribute("data-expression")).toBe("surprised");
    expect(svg().querySelector("ellipse.av-mouth-open")).not.toBeNull();
    await advance(1200);
    expect(svg().getAttribute("data-expression")).toBe("idle");
    expect(svg().querySelector("ellipse[class^=av-mouth]")).toBeNull();
  });

  it.each([
    // level, ambient, breathing, flame, thinking dots
    ["full", true, true, true, true],
    ["reduced", true, true, false, true],
    ["full", false, false, false, false],
    ["off", true, false, false, false],
  ] as const)(
    "at %s with ambient %s: breathes %s, flickers %s, pulses %s",
    async (animation, ambient, breathes, flickers, pulses) => {
      const fire = await draw({ styleId: "fire", animation, ambient });
      // Only the idle life's own timers: blink, gesture, drift.
      expect(vi.getTimerCount()).toBeLessThanOrEqual(animation === "off" ? 0 : 3);
      expect(fire.querySelector(".av-breathe") !== null).toBe(breathes);
      expect(fire.querySelector(".av-flame") !== null).toBe(flickers);
      const glitch = await draw({ styleId: "glitch", animation, ambient });
      expect(glitch.querySelectorAll("[class^=av-glitch-]").length).toBe(flickers ? 4 : 0);
      const thinking = await draw({ styleId: "classic", animation, ambient, expression: "thinking" });
      expect(thinking.querySelectorAll(".av-dot").length).toBe(pulses ? 3 : 0);
      const asleep = await draw({ styleId: "classic", animation, ambient, expression: "sleep" });
      const zs = [...asleep.querySelectorAll("[data-sleep] text")];
      expect(zs.every((z) => z.classList.contains("av-z") === pulses)).toBe(true);
      if (!pulses) expect(zs.every((z) => z.getAttribute("opacity") === "0.8")).toBe(true);
    },
  );
});
