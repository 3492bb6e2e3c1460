// @vitest-environment node
// Setting one field of a record held as one piece of state.
import { describe, expect, it } from "vitest";
import { fieldSetter, withField, type FieldSet } from "../../../src/lib/record";

interface Options {
  fps: number;
  format: "mp4" | "mkv";
}

describe("record fields", () => {
  it("changes a copy, and keeps the very record when the value is already there", () => {
    const options: Options = { fps: 30, format: "mp4" };
    const changed = withField(options, { field: "fps", value: 60 });
    expect(changed).toEqual({ fps: 60, format: "mp4" });
    expect(options.fps).toBe(30);
    expect(withField(options, { field: "format", value: "mp4" })).toBe(options);
  });

  it("a field's setter sends the action naming that field", () => {
    const sent: FieldSet<Options>[] = [];
    const set = fieldSetter<Options>((a) => sent.push(a));
    set("format")("mkv");
    set("fps")(24);
    // @ts-expect-error a value that does not fit the field
    set("format")("avi");
    expect(sent.slice(0, 2)).toEqual([
      { type: "set", field: "format", value: "mkv" },
      { type: "set", field: "fps", value: 24 },
    ]);
  });
});
