// Files dragged from another X client onto the running island: a real XDND
// drag (tests/tools/xdnd_source) with the real pointer held down.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { binary, movePointer, until, x11 } from "./harness.mjs";

export const dragTool = process.env.VENNO_XDND_SOURCE ?? join(dirname(binary), "tests", "xdnd_source");

export const xdotool = async (island, ...args) => (await x11(island.profile, "xdotool", ...args.map(String))).trim();

// The island's box in the page once it rests in `state`, in screen pixels.
// The state changes before the size spring ends (a closing panel shrinks for
// a while): the box counts once two reads a little apart agree.
export async function islandBox(island, window, state) {
  let seen;
  const same = (a, b) => ["state", "left", "top", "width", "height"].every((k) => a?.[k] === b?.[k]);
  const box = await until(async () => {
    const now = await island.execute(`const el = document.querySelector(".island");
      const r = el?.getBoundingClientRect();
      return el && { state: el.dataset.state, left: r.left, top: r.top, width: r.width, height: r.height,
                     ratio: devicePixelRatio };`);
    const settled = now?.state === state && same(now, seen);
    seen = now;
    return settled && now;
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
export async function watchCursor(island) {
  await island.execute(`if (!("__dropCursor" in window))
      window.__VENNO_HOST__.listen("island://cursor", (p) => { window.__dropCursor = p; });
    window.__dropCursor = null;`);
}
const reportedCursor = (island) => island.execute("return window.__dropCursor");

// Presses the button away from the island, as a file manager's drag begins,
// brings it over (screenX, screenY) and lets the tool talk XDND to the
// island's drop window. `whileOver` runs while the files hover there, before
// the drop. Needs watchCursor first. Answers the tool's report.
// The press starts below the island unless `pressY` says where: a drop on an
// open panel begins inside it (a press outside would close the panel), and
// there the cursor watcher, which follows the pointer only around the pill,
// has nothing to class.
export async function dragOnto(island, window, box, screenX, screenY, paths, whileOver = async () => {}, pressY = null) {
  const [x, y] = [Math.round(screenX), Math.round(screenY)];
  const startY = Math.round(pressY ?? box.bottom + 120);
  await movePointer(island.profile, x, startY);
  await xdotool(island, "mousedown", 1);
  try {
    // The watcher classes a press where it first sees it: wait until it has
    // seen the pointer move with the button already down, away from the island.
    await movePointer(island.profile, x, startY + 1);
    if (pressY === null)
      await until(async () => {
        const p = await reportedCursor(island);
        return p && p[0] === x - window.x && p[1] === startY + 1 - window.y;
      }, "the cursor watcher to see the press");
    await movePointer(island.profile, x, y);
    const tool = spawn(dragTool, ["--hold", "--pid", window.pid, "--name", "Venno Island Drop", x, y, ...paths].map(String), {
      env: island.profile.env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    tool.stdout.on("data", (d) => (out += d));
    tool.stderr.on("data", (d) => (err += d));
    const exited = new Promise((ok) => tool.once("exit", ok));
    // The tool bounds its own waits and says why it gave up.
    await Promise.race([
      until(async () => out.includes("\n"), "the drag to hover over the island", 120000),
      exited.then(async () => {
        // What the island made of the drag, for a drop window that never showed.
        const seen = await island.execute(`return [window.__dropCursor, document.querySelector(".island")?.dataset.state]`);
        assert.fail(`the drag tool ended: ${err}; the island last reported the pointer at ${JSON.stringify(seen[0])} (asked for ${[x - window.x, y - window.y]}), state ${seen[1]}`);
      }),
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
    await xdotool(island, "mouseup", 1);
    await movePointer(island.profile, x, startY);
  }
}
