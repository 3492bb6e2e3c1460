// The core's switches are sent at mount and again only when they change.
import { beforeAll, describe, expect, it } from "vitest";
import { loadInHost } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/island/useTrackingSwitches"));

describe("tracking switches", () => {
  it("sends each switch once, then on every change of its own", async () => {
    const root = page.root();
    const { fake } = await loadInHost({ fail: { island_set_focusable: "sin ventana" } });
    const { useTrackingSwitches } = await import("../../../src/island/useTrackingSwitches");
    const start = { trackCursor: true, watchOutside: false, focusable: false };
    const hook = await renderHook(root, useTrackingSwitches, start);
    const sent = () => ({
      track: fake.callsOf("island_track_cursor").map((c) => c.args.enabled),
      watch: fake.callsOf("island_watch_outside").map((c) => c.args.enabled),
      focus: fake.callsOf("island_set_focusable").map((c) => c.args.focusable),
    });
    expect(sent()).toEqual({ track: [true], watch: [false], focus: [false] });
    await hook.rerender({ ...start });
    await hook.rerender({ trackCursor: false, watchOutside: true, focusable: true });
    expect(sent()).toEqual({ track: [true, false], watch: [false, true], focus: [false, true] });
  });

  it("says whether the open view takes dropped files while it watches outside", async () => {
    const root = page.root();
    const { fake } = await loadInHost();
    const { useTrackingSwitches } = await import("../../../src/island/useTrackingSwitches");
    const start = { trackCursor: false, watchOutside: true, outsideTakesDrops: false, focusable: false };
    const hook = await renderHook(root, useTrackingSwitches, start);
    await hook.rerender({ ...start, outsideTakesDrops: true });
    await hook.rerender({ ...start, watchOutside: false, outsideTakesDrops: true });
    expect(fake.callsOf("island_watch_outside").map((c) => c.args)).toEqual([
      { enabled: true, takesDrops: false },
      { enabled: true, takesDrops: true },
      { enabled: false, takesDrops: false },
    ]);
  });
});
