// Files dragged from another X client onto the running island, dropped on
// either half of it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Island, movePointer, until } from "./harness.mjs";
import { dragOnto, islandBox, watchCursor } from "./drops.mjs";
import { shownIslandWindow } from "./panels.mjs";

const run = promisify(execFile);

let island, folder;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-drop-"));
  island = await Island.start();
  // The pointer rests wherever the file before left it, perhaps on the pill,
  // which the island would rightly show as hovered: each drag starts away.
  await movePointer(island.profile, 5, 900);
});
after(async () => {
  await run("xdotool", ["mouseup", "1"]).catch(() => {});
  await island?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

function file(name, text = "contenido\n") {
  const path = join(folder, name);
  writeFileSync(path, text);
  return path;
}

// The half of the drop view that lights up under the files.
const activeHalf = () =>
  until(
    () => island.execute(`return document.querySelector(".island[data-state=drop] .drop-half.active")?.dataset.side`),
    "the drop view",
  );

test("files dropped on the left half are held on the shelf", async () => {
  const paths = [file("Informe final ñ.txt"), file("notas.md")];
  const window = await shownIslandWindow(island);
  await watchCursor(island);
  const box = await islandBox(island, window, "idle");
  const x = box.left + (box.right - box.left) / 4;
  const y = (box.top + box.bottom) / 2;

  const report = await dragOnto(island, window, box, x, y, paths, async () => assert.equal(await activeHalf(), "shelf"));
  assert.match(report, /^accepted=1 finished=1 requests=2 /);

  await islandBox(island, window, "held");
  // The pill names the first file once the core has described it ("…" until then).
  const [described] = await island.invoke("file_info", { paths });
  const name = `${described ? "Informe final ñ.txt" : "…"} +1`;
  const pill = await until(
    () =>
      island.execute(`const pill = document.querySelector(".held-pill");
        const text = (selector) => pill?.querySelector(selector)?.textContent;
        return pill && text(".held-name") === arguments[0] && [text(".held-count"), text(".held-time")];`, name),
    `the held pill showing ${name}`,
  );
  assert.deepEqual(pill, ["2", "Arrástralo · 10 min"]);
  assert.deepEqual(JSON.parse(await island.execute(`return localStorage.getItem("venno.shelf")`)), paths);
});

test("files dropped on the right half go to the assistant, not the shelf", async () => {
  const before = await island.execute(`return localStorage.getItem("venno.shelf")`);
  const paths = [file("captura.png", "png")];
  const window = await shownIslandWindow(island);
  await watchCursor(island);
  const box = await islandBox(island, window, "held");
  const x = box.right - (box.right - box.left) / 4;
  const y = (box.top + box.bottom) / 2;

  const report = await dragOnto(island, window, box, x, y, paths, async () => assert.equal(await activeHalf(), "ai"));
  assert.match(report, /^accepted=1 finished=1 requests=2 /);

  // The files go to the assistant's panel; the shelf keeps what it held.
  await until(() => island.execute(`return document.querySelector(".island").dataset.state !== "drop"`), "the drop to end");
  assert.equal(await island.execute(`return localStorage.getItem("venno.shelf")`), before);
});
