// @vitest-environment node
// @vitest-environment node
// What the page loads before its first frame: the entry script and the chunks
// index.html preloads, with everything they import. Only the resting pill's
// code belongs there; panels, menus, the hover bar and the background
// pollers come in chunks of their own after the first frame.
import { fileURLToPath } from "node:url";
import { build, type Rollup } from "vite";
import { beforeAll, describe, expect, it } from "vitest";

const UI = fileURLToPath(new URL("../..", import.meta.url));

let firstFrameModules: string[] = [];

function sourcePath(id: string): string {
  const at = id.indexOf("/src/");
  return at >= 0 ? id.slice(at + 1) : id;
}

beforeAll(async () => {
  const result = await build({
    root: UI,
    configFile: `${UI}/vite.config.ts`,
    logLevel: "silent",
    build: { write: false },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  const files = outputs.flatMap((o) => o.output);
  const chunks = new Map(
    files.filter((f): f is Rollup.OutputChunk => f.type === "chunk").map((c) => [c.fileName, c] as const),
  );
  const html = files.find((f) => f.fileName === "index.html") as Rollup.OutputAsset;
  const named = [...String(html.source).matchAll(/<(?:script|link)[^>]*(?:src|href)="\/([^"]+\.js)"/g)].map(
    (m) => m[1],
  );
  expect(named.length).toBeGreaterThan(0);
  const seen = new Set<string>();
  const visit = (fileName: string) => {
    const chunk = chunks.get(fileName);
    if (!chunk || seen.has(fileName)) return;
    seen.add(fileName);
    chunk.imports.forEach(visit);
  };
  named.forEach(visit);
  firstFrameModules = [...seen].flatMap((f) => chunks.get(f)!.moduleIds.map(sourcePath));
}, 120_000);

describe("the code before the first frame", () => {
  it("holds the resting pill", () => {
    for (const module of [
      "src/main.tsx",
      "src/island/IslandShell.tsx",
      "src/pill/IdleRow.tsx",
      "src/avatar/Avatar.tsx",
    ])
      expect(firstFrameModules).toContain(module);
  });

  it.each([
    ["a panel", /^src\/panels\/[a-z]+\/[A-Za-z]+Panel\.tsx$/],
    ["the shelf panel's host", /^src\/panels\/shelf\/ShelfHost\.tsx$/],
    ["the file picker", /^src\/filebrowser\/FileBrowser\.tsx$/],
    ["the right-click menu", /^src\/island\/ContextMenu\.tsx$/],
    ["the hover bar", /^src\/island\/HoverBar\.tsx$/],
    ["the activity view", /^src\/island\/ActivityView\.tsx$/],
    ["the drop and recording views", /^src\/pill\/(DropSplitView|RecordingPill)\.tsx$/],
    ["the task reminders", /^src\/panels\/tasks\/(TaskReminders|reminders)\.tsx?$/],
    ["the monitor checks", /^src\/panels\/monitors\/scheduler\.ts$/],
    ["the animation library's features", /^src\/lib\/motionFeatures\.ts$/],
    ["rich content", /^src\/registry\//],
  ])("leaves out %s", (_what, pattern) => {
    expect(firstFrameModules.filter((m) => pattern.test(m))).toEqual([]);
  });
});
