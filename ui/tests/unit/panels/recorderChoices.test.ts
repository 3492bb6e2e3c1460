// The recorder's choices as one record: what each action does to it and what
// reaches recorder_start after a sequence of them.
import { describe, expect, it } from "vitest";
import {
  INITIAL_CHOICES,
  recChoices,
  recOptions,
  type RecAction,
  type RecChoices,
} from "../../../src/panels/recorder/logic";

const after = (actions: RecAction[], from: RecChoices = INITIAL_CHOICES) => actions.reduce(recChoices, from);

describe("recorder choices", () => {
  it.each<[string, RecAction[], string]>([
    ["the first listed window stands chosen", [{ type: "windowsListed", titles: ["Editor", "Terminal"] }], "Editor"],
    [
      "a window the user chose stays when the list comes again",
      [
        { type: "windowsListed", titles: ["Editor", "Terminal"] },
        { type: "set", field: "windowTitle", value: "Terminal" },
        { type: "windowsListed", titles: ["Navegador", "Terminal"] },
      ],
      "Terminal",
    ],
    ["an empty list chooses nothing", [{ type: "windowsListed", titles: [] }], ""],
  ])("window: %s", (_name, actions, title) => {
    expect(after(actions).windowTitle).toBe(title);
  });

  it("a region field changes only its own number, and text that is no number counts as 0", () => {
    const c = after([
      { type: "regionField", index: 2, text: "1920.9" },
      { type: "regionField", index: 1, text: "40" },
      { type: "regionField", index: 3, text: "alto" },
    ]);
    expect(c.region).toEqual([0, 40, 1920, 0]);
    expect(INITIAL_CHOICES.region).toEqual([0, 0, 1280, 720]);
  });

  it("a cancelled folder pick keeps the folder chosen before", () => {
    const chosen = after([{ type: "folderPicked", picked: ["/home/ana/Clips", "/tmp"] }]);
    expect(chosen.outDir).toBe("/home/ana/Clips");
    expect(after([{ type: "folderPicked", picked: [] }], chosen).outDir).toBe("/home/ana/Clips");
  });

  it("a list that changes nothing keeps the same record, so the panel does not draw again", () => {
    const chosen = after([{ type: "set", field: "windowTitle", value: "Editor" }]);
    expect(recChoices(chosen, { type: "windowsListed", titles: ["Otra"] })).toBe(chosen);
  });

  it.each<[string, RecAction[], Record<string, unknown>]>([
    [
      "the defaults record the whole screen without folder or microphone",
      [],
      { target: "screen", windowTitle: "", region: [0, 0, 1280, 720], fps: 30, quality: "medium", format: "mp4" },
    ],
    [
      "every choice made is sent",
      [
        { type: "set", field: "target", value: "region" },
        { type: "regionField", index: 0, text: "10" },
        { type: "set", field: "fps", value: 60 },
        { type: "set", field: "quality", value: "high" },
        { type: "set", field: "format", value: "mkv" },
        { type: "set", field: "mic", value: "Micrófono USB" },
        { type: "folderPicked", picked: ["/home/ana/Clips"] },
      ],
      {
        target: "region",
        windowTitle: "",
        region: [10, 0, 1280, 720],
        fps: 60,
        quality: "high",
        format: "mkv",
        outDir: "/home/ana/Clips",
        mic: "Micrófono USB",
      },
    ],
    [
      "going back to no microphone leaves it out",
      [
        { type: "set", field: "mic", value: "Micrófono USB" },
        { type: "set", field: "mic", value: "" },
      ],
      { target: "screen", windowTitle: "", region: [0, 0, 1280, 720], fps: 30, quality: "medium", format: "mp4" },
    ],
  ])("sent: %s", (_name, actions, sent) => {
    expect(recOptions(after(actions))).toEqual(sent);
  });
});
