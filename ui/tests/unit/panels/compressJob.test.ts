// @vitest-environment node
// The compressor's job as one record: its paths and options through the
// actions, and what compress_media gets for each file.
import { describe, expect, it } from "vitest";
import { compressJob, initialJob, mediaRequest, type JobAction } from "../../../src/panels/compressor/logic";

const after = (handedOver: string[], actions: JobAction[]) => actions.reduce(compressJob, initialJob(handedOver));

describe("compressor job", () => {
  it.each<[string, string[], JobAction[], string[]]>([
    ["files handed over twice count once", ["/d/a", "/d/b", "/d/a"], [], ["/d/a", "/d/b"]],
    [
      "drops add after the list, each path once",
      ["/d/a"],
      [
        { type: "added", paths: ["/d/b", "/d/a"] },
        { type: "added", paths: ["/d/c", "/d/c"] },
      ],
      ["/d/a", "/d/b", "/d/c"],
    ],
    [
      "removing takes out only that path, and it can come back at the end",
      ["/d/a", "/d/b", "/d/c"],
      [
        { type: "removed", path: "/d/a" },
        { type: "added", paths: ["/d/a"] },
      ],
      ["/d/b", "/d/c", "/d/a"],
    ],
  ])("paths: %s", (_name, handedOver, actions, paths) => {
    expect(after(handedOver, actions).paths).toEqual(paths);
  });

  it("asks for every file with the default options", () => {
    const job = after(["/d/a.png"], []);
    expect(job.mode).toBe("zip");
    expect(job.level).toBe(6);
    expect(mediaRequest(job, "/d/a.png")).toEqual({
      path: "/d/a.png",
      profile: "discord",
      quality: 80,
      maxSize: 0,
      format: "",
    });
  });

  it("keeps each mode's options and the paths when the mode changes back and forth", () => {
    const job = after(
      ["/d/a.png"],
      [
        { type: "set", field: "level", value: 9 },
        { type: "set", field: "mode", value: "media" },
        { type: "set", field: "profile", value: "web" },
        { type: "set", field: "quality", value: 55 },
        { type: "set", field: "maxSize", value: 1080 },
        { type: "set", field: "format", value: "webp" },
        { type: "set", field: "mode", value: "zip" },
        { type: "set", field: "mode", value: "media" },
      ],
    );
    expect(job.level).toBe(9);
    expect(job.paths).toEqual(["/d/a.png"]);
    expect(mediaRequest(job, "/d/b.jpg")).toEqual({
      path: "/d/b.jpg",
      profile: "web",
      quality: 55,
      maxSize: 1080,
      format: "webp",
    });
  });
});
