// Plugins in the island against the bare WebKitGTK peer, in the same run:
// from "Abrir" to the plugin's first bridge message (the page read, handed to
// the preview server and loaded in its sandboxed frame), clicked from a
// script and pressed with the real pointer, and a storage.get round trip. The
// peer shows the same page in a sandboxed loopback frame and echoes every
// message straight back.
//   node bench/plugins.mjs <island binary> <peer binary>
import { createServer } from "node:http";
import { setTimeout as delay } from "node:timers/promises";
import { Island, makeDesktopProfile, makeProfile, until, x11 } from "../tests/e2e/harness.mjs";
import { openPanel, shownIslandWindow } from "../tests/e2e/panels.mjs";

const [islandBinary, peerBinary] = process.argv.slice(2);
const RUNS = Number(process.env.VENNO_BENCH_RUNS ?? 5);
const CALLS = 200;
const POLICY =
  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; " +
  "media-src data: blob:";

// The plugin: one call at once, then round trips timed from inside the frame.
const PAGE = `<p>bench</p><script>
  const pending = new Map(); let next = 1;
  addEventListener("message", (e) => {
    const m = e.data;
    if (m && m.venno === 1 && pending.has(m.id)) { pending.get(m.id)(); pending.delete(m.id); }
  });
  const call = (method, params) => new Promise((done) => {
    const id = next++; pending.set(id, done); parent.postMessage({ venno: 1, id, method, params }, "*");
  });
  (async () => {
    for (let i = 0; i < 20; i++) await call("storage.get", { key: "n" });
    const t0 = performance.now();
    for (let i = 0; i < ${CALLS}; i++) await call("storage.get", { key: "n" });
    parent.postMessage({ benchRoundTrip: (performance.now() - t0) / ${CALLS} }, "*");
  })();
</script>`;

// Resolves with [ms from start (or from the next click) to the first bridge
// message, ms per round trip].
const watch = (fromClick = false) => `
  window.__bench = new Promise((resolve) => {
    let first = null;
    let t0 = performance.now();
    ${fromClick ? 'addEventListener("click", () => { t0 = performance.now(); }, { capture: true, once: true });' : ""}
    const on = (e) => {
      if (first === null && e.data && e.data.venno === 1) first = performance.now() - t0;
      if (e.data && e.data.benchRoundTrip) { removeEventListener("message", on); resolve([first, e.data.benchRoundTrip]); }
    };
    addEventListener("message", on);
  });`;

const OPEN_BUTTON = '[data-plugin="bench"] button.btn';

// The real pointer to the middle of what `selector` finds.
async function pointTo(island, win, selector) {
  const box = await island.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.x + r.width / 2, y: r.y + r.height / 2, pageWidth: innerWidth };`,
    selector,
  );
  const scale = win.w / box.pageWidth;
  const at = [win.x + box.x * scale, win.y + box.y * scale].map((v) => String(Math.round(v)));
  await x11(island.profile, "xdotool", "mousemove", "--sync", ...at);
}

// The real pointer comes to "Abrir" from the panel's head and presses and
// releases it as a hand does; the press reaches the page well before the
// click that ends it.
async function press(island, win) {
  await pointTo(island, win, ".panel-head");
  await pointTo(island, win, OPEN_BUTTON);
  await until(() => island.execute(`return document.querySelector(arguments[0]).matches(":hover")`, OPEN_BUTTON),
    'the pointer on "Abrir"');
  await island.execute(watch(true));
  await x11(island.profile, "xdotool", "mousedown", "1");
  await delay(100);
  await x11(island.profile, "xdotool", "mouseup", "1");
}

// With `win`, "Abrir" is pressed with the real pointer in that window; else
// a script clicks it.
async function islandRun(island, win) {
  if (win) await press(island, win);
  else await island.execute(`${watch()} document.querySelector(arguments[0]).click();`, OPEN_BUTTON);
  const result = await island.run("return await window.__bench;");
  await island.execute("document.querySelector('[aria-label=\"Volver\"]').click()");
  await until(() => island.execute("return !document.querySelector('iframe.plg-frame')"), "the list again");
  return result;
}

async function peerRun(peer, url) {
  await peer.execute(`${watch()}
    // The peer's whole bridge: every request echoed back to its frame.
    window.__pluginEcho ??= addEventListener("message", (e) => {
      if (e.data && e.data.venno === 1) e.source.postMessage({ venno: 1, id: e.data.id, result: undefined }, "*");
    }) ?? true;
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.referrerPolicy = "no-referrer";
    frame.src = arguments[0];
    document.body.appendChild(frame);`, url);
  const result = await peer.run("return await window.__bench;");
  await peer.execute("document.querySelector('iframe').remove()");
  return result;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/html; charset=utf-8", "content-security-policy": POLICY });
  res.end(`<!doctype html><meta charset="utf-8">${PAGE}`);
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const pageUrl = `http://127.0.0.1:${server.address().port}/s/bench`;

const island = await Island.start(await makeDesktopProfile(), { binary: islandBinary });
const peer = await Island.start(makeProfile(), {
  binary: peerBinary,
  url: "http://peer.invalid/",
  ready: "typeof window.roundTrip === 'function'",
});
const ours = [];
const pressed = [];
const theirs = [];
try {
  const [ok, error] = await island.invoke("plugin_install", {
    manifest: { id: "bench", name: "Bench", permissions: ["storage"] },
    html: PAGE,
  });
  if (!ok) throw new Error(error);
  await until(() => island.execute("return !!document.querySelector('.island')"), "the island to render");
  await openPanel(island, "plugins");
  await until(() => island.execute(`return !!document.querySelector('[data-plugin="bench"]')`), "the bench plugin");
  const win = await shownIslandWindow(island);
  await islandRun(island); // warm both sides alike
  await islandRun(island, win);
  await peerRun(peer, pageUrl);
  for (let run = 0; run < RUNS; run++) {
    ours.push(await islandRun(island));
    pressed.push(await islandRun(island, win));
    theirs.push(await peerRun(peer, pageUrl));
  }
} finally {
  await island.stop();
  await peer.stop();
  server.close();
}

const rows = [
  ['"Abrir" to the first bridge message', ours, 0, 1.5],
  ['"Abrir" pressed, click to first message', pressed, 0, 1.5],
  ["storage.get round trip", ours, 1, 2],
];
console.log(`plugins vs bare WebKitGTK peer, median of ${RUNS} runs`);
for (const [label, runs, index, goal] of rows) {
  const a = median(runs.map((r) => r[index]));
  const b = median(theirs.map((r) => r[index]));
  const ratio = a / b;
  console.log(
    `  ${label.padEnd(40)} ${a.toFixed(2).padStart(9)} ms vs ${b.toFixed(2).padStart(9)} ms` +
      `  ratio ${ratio.toFixed(2)} (goal ≤ ${goal})${ratio <= goal ? "" : "  OVER"}`,
  );
}
