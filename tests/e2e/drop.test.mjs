// Files dragged from another X client onto the running island: a real XDND
// drag (tests/tools/xdnd_source) with the real pointer held down, dropped on
// either half of the island.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { Island, binary, until } from "./harness.mjs";
import { shownIslandWindow } from "./panels.mjs";

const run = promisify(execFile);
const dragTool = process.env.VENNO_XDND_SOURCE ?? join(dirname(binary), "tests", "xdnd_source");

let island, folder;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-drop-"));
  island = await Island.start();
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

const xdotool = async (...args) => (await run("xdotool", args.map(String))).stdout.trim();

// The island's box in the page once it rests in `state`, in screen pixels.
async function islandBox(window, state) {
  let seen;
  const box = await until(async () => {
    const now = await island.execute(`const el = document.querySelector(".island");
      const r = el?.getBoundingClientRect();
      return el && { state: el.dataset.state, left: r.left, top: r.top, width: r.width, height: r.height,
                     ratio: devicePixelRatio };`);
    seen = now;
    return now?.state === state && now;
  }, `the island in state ${state}`).catch((e) => {
    throw new Error(`${e.message}; last seen ${JSON.stringify(seen?.state)}`);
  });
  const s = box.ratio;
  return {
    left: window.x + box.left * s,
    right: window.x + (box.left + box.width) * s,
    top: window.y + box.top * s,
    bottom: window.y + (box.top + box.height) * s,
  };
}

// The pointer as the island's cursor watcher last reported it (window pixels).
async function watchCursor() {
  await island.execute(`if (!("__dropCursor" in window))
      window.__VENNO_HOST__.listen("island://cursor", (p) => { window.__dropCursor = p; });
    window.__dropCursor = null;`);
}
const reportedCursor = () => island.execute("return window.__dropCursor");

// Presses the button away from the island, as a file manager's drag begins,
// brings it over (screenX, screenY) and lets the tool talk XDND to the
// island's drop window. `whileOver` runs while the files hover there, before
// the drop. Answers the tool's report.
async function dragOnto(window, box, screenX, screenY, paths, whileOver) {
  const [x, y] = [Math.round(screenX), Math.round(screenY)];
  const startY = Math.round(box.bottom + 120);
  await xdotool("mousemove", x, startY);
  await xdotool("mousedown", 1);
  try {
    // The watcher classes a press where it first sees it: wait until it has
    // seen the pointer move with the button already down, away from the island.
    await xdotool("mousemove", x, startY + 1);
    await until(async () => {
      const p = await reportedCursor();
      return p && p[0] === x - window.x && p[1] === startY + 1 - window.y;
    }, "the cursor watcher to see the press");
    await xdotool("mousemove", x, y);
    const tool = spawn(dragTool, ["--hold", "--pid", window.pid, "--name", "Venno Island Drop", x, y, ...paths].map(String), {
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    tool.stdout.on("data", (d) => (out += d));
    tool.stderr.on("data", (d) => (err += d));
    const exited = new Promise((ok) => tool.once("exit", ok));
    await Promise.race([
      until(async () => out.includes("\n"), "the drag to hover over the island"),
      exited.then(() => assert.fail(`the drag tool ended: ${err}`)),
    ]);
    assert.equal(out.split("\n")[0], "over accepted=1");
    try {
      await whileOver();
    } finally {
      tool.stdin.end("\n");
    }
    const code = await exited;
    assert.equal(code, 0, err);
    return out.split("\n")[1];
  } finally {
    // Away again, so the island does not stay in its hover state.
    await xdotool("mouseup", 1, "mousemove", x, startY);
  }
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
  await watchCursor();
  const box = await islandBox(window, "idle");
  const x = box.left + (box.right - box.left) / 4;
  const y = (box.top + box.bottom) / 2;

  const report = await dragOnto(window, box, x, y, paths, async () => assert.equal(await activeHalf(), "shelf"));
  assert.match(report, /^accepted=1 finished=1 requests=2 /);

  await islandBox(window, "held");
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
  await watchCursor();
  const box = await islandBox(window, "held");
  const x = box.right - (box.right - box.left) / 4;
  const y = (box.top + box.bottom) / 2;

  const report = await dragOnto(window, box, x, y, paths, async () => assert.equal(await activeHalf(), "ai"));
  assert.match(report, /^accepted=1 finished=1 requests=2 /);

  // The files go to the assistant's panel; the shelf keeps what it held.
  await until(() => island.execute(`return document.querySelector(".island").dataset.state !== "drop"`), "the drop to end");
  assert.equal(await island.execute(`return localStorage.getItem("venno.shelf")`), before);
});
