// A cross-origin frame (a plugin or preview page of the loopback preview
// server) can reach the script message handler but must never run a command
// or hear an event; frames show no other loopback page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { Island } from "./harness.mjs";

// The frame forges calls every way it can, then tells its parent.
const framePage = `<!doctype html><script>
  const report = { hasHandler: false, parentHost: "", posted: 0, events: 0 };
  try { report.parentHost = typeof parent.__VENNO_HOST__; } catch (e) { report.parentHost = e.name; }
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.venno;
  report.hasHandler = !!handler;
  report.ownHost = typeof window.__VENNO_HOST__;
  if (handler) {
    const forged = [
      { id: 1, name: "plugin:autostart|enable", args: {} },
      { token: "", id: 2, name: "plugin:autostart|enable", args: {} },
      { token: "0".repeat(32), id: 3, name: "plugin:autostart|enable", args: {} },
      { token: null, id: 4, name: "app_quit", args: {} },
    ];
    for (const message of forged) {
      handler.postMessage(JSON.stringify(message)); report.posted++;
      handler.postMessage(message); report.posted++;
    }
  }
  parent.postMessage({ frameReport: report }, "*");
</script>`;

let island, server, dataUrl, otherUrl;
let heard = [];
// A local service beside the island, with permissive CORS: only the page's
// policy and the navigation rule keep the island and its frames off it.
before(async () => {
  server = createServer((req, res) => {
    heard.push(req.url);
    res.writeHead(200, { "content-type": "text/html", "access-control-allow-origin": "*" });
    res.end(req.url === "/data" ? "{}" : framePage);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  dataUrl = `http://127.0.0.1:${server.address().port}/data`;
  otherUrl = `http://127.0.0.1:${server.address().port}/frame.html`;
  island = await Island.start();
});

async function sandboxPut(html, kind) {
  const [ok, address] = await island.invoke("sandbox_put", { html, kind });
  assert.equal(ok, true, address);
  return address;
}
after(async () => {
  await island?.stop();
  server?.close();
});

test("a cross-origin frame's calls are refused and run nothing", async () => {
  const frameUrl = await sandboxPut(framePage, "preview");
  const outcome = await island.run(
    `
    const host = window.__VENNO_HOST__;
    let flushed = 0;
    host.listen("island://flush", () => flushed++);
    const report = await new Promise((resolve) => {
      addEventListener("message", (e) => { if (e.data && e.data.frameReport) resolve(e.data.frameReport); });
      const frame = document.createElement("iframe");
      frame.src = args[0];
      document.body.appendChild(frame);
    });
    // Calls from one page reach the core in order: once this answers, the
    // frame's messages have been seen and refused.
    const enabled = await host.invoke("plugin:autostart|is_enabled", {});
    return { report, enabled, flushed };`,
    frameUrl,
  );
  assert.equal(outcome.report.hasHandler, true, "the frame could post to the handler");
  assert.equal(outcome.report.posted, 8);
  assert.equal(outcome.report.parentHost, "SecurityError");
  assert.equal(outcome.report.ownHost, "undefined", "the bridge is not injected into frames");
  assert.equal(outcome.enabled, false);
  assert.equal(outcome.flushed, 0);
  assert.equal(existsSync(island.profile.autostartEntry), false);
  assert.ok(island.pid(), "the island still runs");
});

test("the page's own fetches and frames of other loopback services are blocked", async () => {
  heard = [];
  // The server would answer (it allows any origin): only the policy stops it.
  const outcome = await island.run(
    `try { await fetch(args[0]); return "fetched"; } catch (e) { return "blocked"; }`,
    dataUrl,
  );
  assert.equal(outcome, "blocked");
  // A frame pointed at another loopback port is refused by the navigation
  // rule; a preview server page beside it loads, so the refusal is seen
  // once that one has.
  const loaded = await island.run(
    `
    const add = (src) => { const f = document.createElement("iframe"); f.src = src; document.body.appendChild(f); return f; };
    add(args[0]);
    const ok = add(args[1]);
    await new Promise((resolve) => ok.addEventListener("load", resolve));
    return true;`,
    otherUrl,
    await sandboxPut("<p>ok</p>", "preview"),
  );
  assert.equal(loaded, true);
  assert.deepEqual(heard, []);
});

// The sample plugin written at start-up, in a loopback frame, with the top
// page standing in for the front end's side of the plugin bridge.
test("the sample plugin speaks the plugin bridge", async () => {
  const calls = await island.run(
    `
    const calls = [];
    const stored = new Promise((resolve) => {
      addEventListener("message", (e) => {
        const m = e.data;
        if (!m || m.venno !== 1 || !m.method) return;
        calls.push([m.method, m.params]);
        const answers = { "media.get": { title: "Canción", artist: "Artista" }, "storage.get": 4 };
        e.source.postMessage({ venno: 1, id: m.id, result: answers[m.method] ?? null }, "*");
        if (m.method === "storage.set") resolve();
      });
    });
    const frame = document.createElement("iframe");
    frame.src = args[0];
    document.body.appendChild(frame);
    await stored;
    return calls;`,
    await sandboxPut(readFileSync(`${island.profile.dataDir}/plugins/hello-venno/index.html`, "utf8"), "plugin"),
  );
  assert.deepEqual(calls.map(([method]) => method).sort(), ["media.get", "storage.get", "storage.set"]);
  assert.deepEqual(calls.find(([method]) => method === "storage.set")[1], { key: "count", value: 5 });
  const last = (await island.execute("return document.querySelectorAll('iframe').length")) - 1;
  const shown = await island.inFrame(last, () =>
    island.execute("return [document.getElementById('track').textContent, document.getElementById('count').textContent]"),
  );
  assert.deepEqual(shown, ["Canción — Artista", "5"]);
});
