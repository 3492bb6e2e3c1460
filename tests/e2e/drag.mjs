// Files dragged from another X client onto the running island: a real XDND
// drag (tests/tools/xdnd_source) with the real pointer held down.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { binary, until } from "./harness.mjs";

const run = promisify(execFile);
const dragTool = process.env.VENNO_XDND_SOURCE ?? join(dirname(binary), "tests", "xdnd_source");
const xdotool = async (...args) => (await run("xdotool", args.map(String))).stdout.trim();

// The island's box in the page once it rests in `state`, in screen pixels.
export async function islandBox(island, window, state) {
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

// Follows the pointer as the island's cursor watcher reports it (window pixels).
export async function watchCursor(island) {
  await island.execute(`if (!("__dropCursor" in window))
      window.__VENNO_HOST__.listen("island://cursor", (p) => { window.__dropCursor = p; });
    window.__dropCursor = null;`);
}
const reportedCursor = (island) => island.execute("return window.__dropCursor");

// Presses the button away from the island, as a file manager's drag begins,
// brings it over (screenX, screenY) and lets the tool talk XDND to the
// island's drop window. `whileOver` runs while the files hover there, before
// the drop. Answers the tool's report. watchCursor must have run first.
export async function dragOnto(island, window, box, screenX, screenY, paths, whileOver = async () => {}) {
  const [x, y] = [Math.round(screenX), Math.round(screenY)];
  const startY = Math.round(box.bottom + 120);
  await xdotool("mousemove", x, startY);
  await xdotool("mousedown", 1);
  try {
    // The watcher classes a press where it first sees it: wait until it has
    // seen the pointer move with the button already down, away from the island.
    await xdotool("mousemove", x, startY + 1);
    await until(async () => {
      const p = await reportedCursor(island);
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
