// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Activity } from "../../../src/island/activities";
import { pillClick } from "../../../src/island/pillClick";

const activity = (kind: string): Activity => ({ id: "a1", kind, priority: 1, ttl: 0, data: {}, createdAt: 0 });

describe("a click on the pill", () => {
  it.each([
    ["rec", false, null, false, { open: "recorder" }],
    ["compact", false, null, false, { open: "music" }],
    ["hover", true, null, false, { open: "music" }],
    ["hover", false, null, false, {}],
    ["idle", false, null, false, {}],
    ["held", true, null, false, {}],
    ["gamer", false, null, false, {}],
    ["activity", false, activity("volume"), false, { dismiss: "a1", open: "audio" }],
    ["activity", false, activity("timer"), false, { dismiss: "a1", open: "clock" }],
    ["activity", false, activity("privacy"), false, { dismiss: "a1", open: "camera" }],
    ["rec", false, null, true, {}],
    ["activity", false, activity("volume"), true, {}],
  ] as const)("in %s (compact %s, %j, placing %s) does %j", (state, compact, head, placing, expected) => {
    expect(pillClick(state, compact, head, placing)).toEqual(expected);
  });
});
