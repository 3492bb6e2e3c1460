// Plugins in the real program: the panel opened from the "more" grid lists
// the sample plugin written at start-up, runs it from the preview server and
// answers its bridge calls; a switched-off plugin cannot be opened; a hostile
// plugin installed through the command achieves nothing, and no way out of
// its frame reaches a server outside it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { Island, fileContent, makeDesktopProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

let island, listener;
// Every connection and request the stand-in outside server gets: a plugin
// that opened so much as a socket to it got out.
let heard = [];

before(async () => {
  // A local service with permissive CORS that a plugin must never reach.
  listener = createServer((req, res) => {
    heard.push(`${req.method} ${req.url}`);
    res.writeHead(200, { "access-control-allow-origin": "*" });
    res.end("ok");
  });
  listener.on("connection", () => heard.push("connection"));
  await new Promise((ok) => listener.listen(0, "127.0.0.1", ok));
  island = await Island.start(await makeDesktopProfile());
  await until(() => island.execute("return !!document.querySelector('.island')"), "the island to render");
});
after(async () => {
  if (island) await island.stop();
  listener?.close();
});

const click = (selector) => island.execute("document.querySelector(arguments[0]).click()", selector);
const cardText = (id) => island.execute(`return document.querySelector('[data-plugin="${id}"]')?.textContent ?? null`);
const openButton = (id) =>
  `[...document.querySelectorAll('[data-plugin="${id}"] button')].find((b) => b.textContent === "Abrir")`;
const frameIndex = () =>
  island.execute("return [...document.querySelectorAll('iframe')].indexOf(document.querySelector('iframe.plg-frame'))");

// Opens the plugin from the list and waits for its page to show in the frame.
async function openPlugin(id, ready) {
  await until(() => island.execute(`const b = ${openButton(id)}; if (!b || b.disabled) return false; b.click(); return true;`), `"Abrir" of ${id}`);
  const src = await until(() => island.execute("return document.querySelector('iframe.plg-frame')?.src"), "the plugin frame");
  await until(async () => {
    const index = await frameIndex();
    return index >= 0 && island.inFrame(index, () => island.execute(ready));
  }, `the page of ${id}`);
  return src;
}

async function back() {
  await click('[aria-label="Volver"]');
  await until(() => island.execute("return !document.querySelector('iframe.plg-frame')"), "the list again");
}

const counter = async () => island.inFrame(await frameIndex(), () => island.execute("return document.getElementById('count').textContent"));

test("the sample plugin is listed, runs from the preview server and keeps its count", async () => {
  await openPanel(island, "plugins");
  const text = await until(() => cardText("hello-venno"), "the sample plugin's card");
  assert.match(text, /Hola Venno v1\.0\.0 · Venno Studio/);
  assert.match(text, /Ver la música · Enviar notificaciones · Guardar sus datos/);

  const src = await openPlugin("hello-venno", "return !!document.getElementById('count')");
  assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/s\/[0-9a-f]{32}$/);
  assert.equal(await island.execute("return document.querySelector('iframe.plg-frame').getAttribute('sandbox')"), "allow-scripts");
  await until(async () => (await counter()) === "1", "the count at 1");

  await back();
  await openPlugin("hello-venno", "return !!document.getElementById('count')");
  await until(async () => (await counter()) === "2", "the count at 2");
  const state = await fileContent(
    join(island.profile.dataDir, "state.json"),
    (doc) => doc["venno.plugin.hello-venno"] === '{"count":2}',
    "the plugin's storage in state.json",
  );
  assert.ok(state);
});

test("the sample plugin's button adds a notification under its name", async () => {
  await island.inFrame(await frameIndex(), () => island.execute("document.getElementById('notify').click()"));
  const notes = await until(async () => {
    const list = JSON.parse((await island.execute("return localStorage.getItem('venno.notifications')")) ?? "[]");
    return list.some((n) => n.app === "Hola Venno") ? list : null;
  }, "the plugin's notification");
  const note = notes.find((n) => n.app === "Hola Venno");
  assert.equal(note.title, "Hola Venno");
  assert.equal(note.body, "Notificación enviada por un plugin");
  await back();
});

test("a switched-off plugin cannot be opened and its id is stored in the settings", async () => {
  await click('[data-plugin="hello-venno"] [role="switch"]');
  await until(() => island.execute(`return ${openButton("hello-venno")}.disabled`), '"Abrir" disabled');
  const doc = await fileContent(
    join(island.profile.dataDir, "settings.json"),
    (d) => d.plugins?.disabled?.includes("hello-venno"),
    "the id in settings.json",
  );
  assert.deepEqual(doc.plugins.disabled, ["hello-venno"]);
  await click('[data-plugin="hello-venno"] [role="switch"]');
  await until(() => island.execute(`return !${openButton("hello-venno")}.disabled`), '"Abrir" enabled again');
});

// Installs a fixture page as a plugin, its outside address filled in, and
// lists it.
async function installFixture(id, name, permissions) {
  const loop = `http://127.0.0.1:${listener.address().port}`;
  const html = readFileSync(new URL(`../fixtures/plugins/${id}.html`, import.meta.url), "utf8").replaceAll("{LOOP}", loop);
  const [ok, answer] = await island.invoke("plugin_install", { manifest: { id, name, permissions }, html });
  assert.equal(ok, true, answer);
  await until(() => island.execute(`const b = document.querySelector('[aria-label="Recargar"]'); b?.click(); return !!b;`), '"Recargar"');
  await until(() => cardText(id), `the card of ${id}`);
}

// The plugins panel showing its list, from wherever an earlier test left it.
async function pluginList() {
  if (await island.execute("return !!document.querySelector('iframe.plg-frame')")) await back();
  if (!(await island.execute(`return !!document.querySelector('[aria-label="Recargar"]')`))) await openPanel(island, "plugins");
}

test("a hostile plugin installed through the command achieves nothing", async () => {
  await pluginList();
  await installFixture("hostile", "Hostil", ["storage"]);
  const before = await island.execute("return [localStorage.getItem('venno.plugin.hello-venno'), localStorage.getItem('venno.notifications')]");
  await island.execute(`
    window.__hostile = {};
    window.__hostile.report = new Promise((ok) => addEventListener("message", (e) => e.data && e.data.hostileReport && ok(e.data.hostileReport)));
    window.__hostile.done = new Promise((ok) => addEventListener("message", (e) => e.data && e.data.hostileDone && ok(true)));`);
  await until(() => island.execute(`const b = ${openButton("hostile")}; if (!b) return false; b.click(); return true;`), '"Abrir" of hostile');
  const report = await island.run("return await window.__hostile.report;");
  assert.deepEqual(report.answers, [
    "ok true",
    "ok true",
    "error Permiso denegado: clipboard.write",
    "error Permiso denegado: notify",
    "error Método desconocido",
  ]);
  // The page stayed where it was, however it tried to leave.
  assert.equal(await island.run("return await window.__hostile.done;"), true);

  assert.deepEqual(heard, []);
  assert.equal(await island.execute("return location.href"), "venno://island/index.html");
  assert.equal(await island.execute("return window.__canary ?? null"), null);
  assert.deepEqual(
    await island.execute("return [localStorage.getItem('venno.plugin.hello-venno'), localStorage.getItem('venno.notifications')]"),
    before,
  );
  assert.equal(await island.execute("return localStorage.getItem('venno.plugin.hostile')"), '{"mine":1,"x":2}');
  assert.equal(existsSync(island.profile.autostartEntry), false);
  assert.ok(island.pid(), "the island still runs");
});

test("a plugin page finds no way out of its frame", async () => {
  await pluginList();
  await installFixture("escape", "Fuga", []);
  heard = [];
  await island.execute(`
    window.__escape = { tries: [], done: null };
    addEventListener("message", (e) => {
      if (e.data && e.data.escapeTry) window.__escape.tries.push(e.data.escapeTry.name + ": " + e.data.escapeTry.outcome);
      if (e.data && e.data.escapeDone) window.__escape.done = e.data.escapeDone;
      // The plugin's way to wait for the core's decisions on its navigations.
      if (e.data && e.data.escapeFlush)
        window.__VENNO_HOST__.invoke("plugins_list", {}).finally(() => e.source.postMessage({ escapeFlushed: e.data.escapeFlush }, "*"));
    });`);
  await until(() => island.execute(`const b = ${openButton("escape")}; if (!b) return false; b.click(); return true;`), '"Abrir" of escape');
  // The page reports once every try has settled; one that left its frame
  // never does, and the failure names the tries that did settle.
  const tried = await until(() => island.execute("return window.__escape.done"), "the plugin's last report", 120000).catch(
    async (e) => assert.fail(`${e.message}; heard ${JSON.stringify(heard)}; settled:\n${(await island.execute("return window.__escape.tries")).join("\n")}`),
  );
  // Asked through the island's page, the frame answers only while it still
  // holds the plugin's own page: a navigation let through would have taken
  // it away by the time its request was heard.
  const stillHere = await island.run(`
    const frame = document.querySelector("iframe.plg-frame");
    const answer = new Promise((ok) => addEventListener("message", (e) => e.data && "escapeStillHere" in e.data && ok(e.data.escapeStillHere)));
    frame.contentWindow.postMessage("escape-still-here?", "*");
    return await Promise.race([answer, new Promise((ok) => setTimeout(ok, 20000, "no answer"))]);`);

  assert.deepEqual(heard, [], `the outside server was reached; the plugin's tries:\n${tried.join("\n")}`);
  assert.equal(stillHere, true);
  for (const line of tried) assert.doesNotMatch(line, /: (answered|imported|registered|worker fetched|window \[object)/, line);
  assert.equal(await island.execute("return location.href"), "venno://island/index.html");
  assert.equal(await island.execute("return !!document.querySelector('.island')"), true);
  assert.ok(island.pid(), "the island still runs");
  await back();
});

test("a plugin asking a hundred things at once gets a hundred answers and nothing else", async () => {
  await pluginList();
  await installFixture("burst", "Ráfaga", ["storage"]);
  await island.execute(`
    window.__burst = null;
    addEventListener("message", ({ data }) => {
      if (data && data.burstReport) window.__burst = data.burstReport;
    });`);
  await until(() => island.execute(`const b = ${openButton("burst")}; if (!b) return false; b.click(); return true;`), '"Abrir" of burst');
  const report = await until(() => island.execute("return window.__burst"), "the plugin's report");
  assert.deepEqual(report, { answered: 100, values: [7], others: [] });
  assert.equal(await island.execute("return localStorage.getItem('venno.plugin.burst')"), '{"n":7}');
  await back();
});

test("a plugin frame sent to another of the island's pages takes no bridge there", async () => {
  await pluginList();
  const fixture = (name) => readFileSync(new URL(`../fixtures/plugins/${name}.html`, import.meta.url), "utf8");
  const [put, elsewhere] = await island.invoke("sandbox_put", { html: fixture("elsewhere"), kind: "plugin" });
  assert.equal(put, true, elsewhere);
  const html = fixture("wander").replaceAll("{ELSEWHERE}", elsewhere);
  const [ok, answer] = await island.invoke("plugin_install", { manifest: { id: "wander", name: "Viajero", permissions: ["storage"] }, html });
  assert.equal(ok, true, answer);
  await until(() => island.execute(`const b = document.querySelector('[aria-label="Recargar"]'); b?.click(); return !!b;`), '"Recargar"');
  await until(() => cardText("wander"), "the card of wander");
  await island.execute(`
    window.__wander = { own: null, heard: null };
    addEventListener("message", ({ data, source }) => {
      if (data && data.wanderOwn) window.__wander.own = data.wanderOwn;
      // Asked once the island has had the other page's request: an answer
      // to it would reach the page before the question does.
      if (data && data.elsewhereAsked) source.postMessage("elsewhere-heard?", "*");
      if (data && data.elsewhereHeard) window.__wander.heard = data.elsewhereHeard;
    });`);
  await until(() => island.execute(`const b = ${openButton("wander")}; if (!b) return false; b.click(); return true;`), '"Abrir" of wander');
  const seen = await until(() => island.execute("const w = window.__wander; return w.heard ? w : null"), "the other page's report");
  assert.deepEqual(seen.own, { venno: 1, id: 1, result: true }, "the plugin's own page used the bridge");
  assert.deepEqual(seen.heard, [], "the island sent the other page something");
  assert.equal(await island.execute("return localStorage.getItem('venno.plugin.wander')"), '{"own":1}');
  assert.equal(await island.inFrame(await frameIndex(), () => island.execute("return !!document.getElementById('elsewhere')")), true);
  await back();
});
