// @vitest-environment node
import { describe, expect, it } from "vitest";
import { entrySide, leaveSide } from "../../../src/island/useJelly";

describe("sides of the island", () => {
  it.each([
    [0.1, "left"],
    [0.34, "left"],
    [0.35, "top"],
    [0.65, "top"],
    [0.66, "right"],
  ] as const)("a pointer at %s brings the hover icons in from %s", (x, side) => {
    expect(entrySide(x)).toBe(side);
  });

  it.each([
    [{ x: 0.2, y: 0.9 }, "bottom"],
    [{ x: 0.2, y: 0.72 }, "left"],
    [{ x: 0.5, y: 0.3 }, "right"],
    [{ x: 0.49, y: 0.3 }, "left"],
  ] as const)("a pointer last seen at %j left by the %s", (p, side) => {
    expect(leaveSide(p)).toBe(side);
  });
});
