import { act, createElement } from "react";
import { describe, expect, it } from "vitest";
import { advance, useTestRoot } from "../support/reactRoot";
import { clockText } from "../../src/pill/IdleRow";
import { RecordingPill } from "../../src/pill/RecordingPill";
import { shelfHint } from "../../src/pill/DropSplitView";

const t = useTestRoot();

describe("idle clock", () => {
  it.each([
    [0, 5, true, "00:05"],
    [0, 5, false, "12:05"],
    [9, 30, false, "09:30"],
    [13, 7, false, "01:07"],
    [13, 7, true, "13:07"],
    [12, 0, false, "12:00"],
  ])("shows %i:%i (24 h %s) as %s", (h, m, h24, text) => {
    expect(clockText(new Date(2026, 0, 1, h, m), h24)).toBe(text);
  });
});

describe("recording pill", () => {
  const rec = (status: "recording" | "paused", elapsedMs: number) => ({ status, elapsedMs, output: "", encoder: "" });
  const time = () => t.container().querySelector(".rec-time")!.textContent;

  it("runs the time on from the last report while recording and holds it while paused", async () => {
    act(() => t.root().render(createElement(RecordingPill, { recorder: rec("recording", 65_000) })));
    expect(time()).toBe("1:05");
    await advance(2000);
    expect(time()).toBe("1:07");

    act(() => t.root().render(createElement(RecordingPill, { recorder: rec("paused", 68_400) })));
    await advance(60_000);
    expect(time()).toBe("1:08");
    expect(t.container().querySelector(".rec-label")!.textContent).toBe("Grabación en pausa");

    // A resume reports afresh; the count starts again from that report.
    act(() => t.root().render(createElement(RecordingPill, { recorder: rec("recording", 68_400) })));
    await advance(1000);
    expect(time()).toBe("1:09");
  });
});

describe("drop hint", () => {
  it("speaks of one file or of several", () => {
    expect(shelfHint(1)).toBe("Arrástralo o envíalo al iPhone luego");
    expect(shelfHint(2)).toBe("2 archivos · arrástralos o envíalos al iPhone luego");
  });
});
