// The island's page as a user's session sees it: the embedded front end, the
// command bridge in both directions, and the autostart commands.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { Island, binary, movePointer, until, x11 } from "./harness.mjs";
import { shownIslandWindow } from "./panels.mjs";

let island;
before(async () => {
  island = await Island.start();
});
after(async () => {
  await island?.stop();
});

test("the embedded page loads with its title, language and root", async () => {
  assert.equal(await island.title(), "Venno Island");
  const [lang, hasRoot] = await island.execute(
    "return [document.documentElement.lang, !!document.getElementById('root')]",
  );
  assert.equal(lang, "es");
  assert.ok(hasRoot);
});

test("what the core sends while the page is still loading reaches it, and its console shows no error", async () => {
  // The first layout, the foreground rules' first word and the media state
  // go out as the core starts, before the page exists. Under automation the
  // page records the events it receives from its first moment.
  const startUp = ["island://layout", "island://foreground", "media://state"];
  const heard = await until(async () => {
    const names = await island.execute("return window.__VENNO_TEST__.events.map(([name]) => name)");
    return startUp.every((name) => names.includes(name)) && names;
  }, "the start-up events on the page").catch((e) => {
    throw new Error(`${e.message}\n${island.driverLog}`);
  });
  assert.ok(heard.length > 0);
  // WebKit writes the page's console to the driver's output under automation.
  assert.doesNotMatch(island.driverLog, /^CONSOLE \S+ ERROR/m);
});

test("the page's font stacks keep only the families this system has", async () => {
  const families = (value) => value.split(",").map((f) => f.trim().replace(/^"|"$/g, ""));
  const theme = readFileSync(new URL("../../ui/src/island/theme.css", import.meta.url), "utf8");
  const stacks = [...theme.matchAll(/(--font-[a-z-]+):\s*([^;]+);/g)].map(([, name, value]) => [name, families(value)]);
  assert.ok(stacks.length > 0);
  const installed = new Set(
    execFileSync("fc-list", ["--format", "%{family}\n"], { encoding: "utf8" }).split(/[\n,]/).filter(Boolean),
  );
  const generic = new Set(["system-ui", "sans-serif", "serif", "monospace", "ui-monospace"]);
  const drawn = await island.execute(
    `const style = getComputedStyle(document.documentElement);
     return Object.fromEntries(arguments[0].map((name) => [name, style.getPropertyValue(name)]));`,
    stacks.map(([name]) => name),
  );
  for (const [name, stack] of stacks) {
    assert.deepEqual(families(drawn[name]), stack.filter((f) => generic.has(f) || installed.has(f)), name);
  }
});

test("a command round trip resolves with the JSON value", async () => {
  const [ok, stats] = await island.invoke("app_process_stats", {});
  assert.ok(ok, String(stats));
  assert.ok(Number.isInteger(stats.workingSet) && stats.workingSet > 0);
  assert.ok(Number.isInteger(stats.privateBytes) && stats.privateBytes > 0);
  assert.deepEqual(await island.invoke("settings_get"), [true, {}]);
});

test("failures reject with the core's error text", async () => {
  const cases = [
    ["open_url", { url: "http://example.com" }, "Solo se permiten enlaces https"],
    ["open_url", {}, "invalid args `url` for command `open_url`: command open_url missing required key url"],
    ["no_such_command", {}, "Command no_such_command not found"],
  ];
  for (const [name, args, text] of cases) {
    const [ok, error] = await island.invoke(name, args);
    assert.equal(ok, false, name);
    assert.equal(error, text, name);
  }
});

test("every call is answered once, in any order", async () => {
  const answers = await island.run(`
    const host = window.__VENNO_HOST__;
    const calls = [];
    for (let i = 0; i < 40; i++)
      calls.push(host.invoke(i % 2 ? "settings_get" : "open_url", i % 2 ? {} : { url: "ftp://" + i })
        .then((v) => ["ok", v], (e) => ["err", e]));
    return Promise.all(calls);`);
  assert.equal(answers.length, 40);
  answers.forEach((answer, i) =>
    assert.deepEqual(answer, i % 2 ? ["ok", {}] : ["err", "Solo se permiten enlaces https"]),
  );
});

test("a call too deep or too large for the core rejects with the reason and changes nothing", async () => {
  const answers = await island.run(`
    const host = window.__VENNO_HOST__;
    let deep = 0;
    for (let i = 0; i < 600; i++) deep = [deep];
    const calls = [
      host.invoke("settings_set", { value: { deep } }),
      host.invoke("settings_set", { value: { big: "x".repeat(64 * 1024 * 1024) } }),
    ];
    // A call dropped unanswered would wait for ever: give up well before the driver does.
    const unanswered = new Promise((resolve) => setTimeout(() => resolve(["unanswered"]), 20000));
    return Promise.all(calls.map((call) => Promise.race([call.then((v) => ["ok", v], (e) => ["err", e]), unanswered])));`);
  assert.deepEqual(answers, [
    ["err", "argumentos anidados a más de 511 niveles"],
    ["err", "mensaje demasiado grande (más de 64 MB)"],
  ]);
  assert.deepEqual(await island.invoke("settings_get"), [true, {}]);
});

test("autostart commands write and remove the session entry", async () => {
  const entry = island.profile.autostartEntry;
  assert.deepEqual(await island.invoke("plugin:autostart|is_enabled"), [true, false]);
  assert.deepEqual(await island.invoke("plugin:autostart|enable"), [true, null]);
  assert.deepEqual(await island.invoke("plugin:autostart|is_enabled"), [true, true]);
  const text = readFileSync(entry, "utf8");
  assert.match(text, /^\[Desktop Entry\]$/m);
  assert.ok(text.includes(`Exec=${binary} --autostart\n`), text);
  assert.deepEqual(await island.invoke("plugin:autostart|disable"), [true, null]);
  assert.equal(existsSync(entry), false);
  assert.deepEqual(await island.invoke("plugin:autostart|is_enabled"), [true, false]);
});

test("start-up writes the sample plugin and, as a development build, no autostart", async () => {
  const folder = `${island.profile.dataDir}/plugins/hello-venno`;
  const manifest = JSON.parse(readFileSync(`${folder}/plugin.json`, "utf8"));
  assert.equal(manifest.id, "hello-venno");
  assert.ok(readFileSync(`${folder}/index.html`, "utf8").includes("Hola desde un plugin"));
  assert.equal(existsSync(`${island.profile.dataDir}/autostart.init`), false);
});

test("every layout is announced, also one that leaves the island where it was", async () => {
  await island.execute(`window.__layouts = [];
    window.__VENNO_HOST__.listen("island://layout", (layout) => window.__layouts.push(layout));`);
  // The same settings written again: nothing moves.
  const [, settings] = await island.invoke("settings_get");
  assert.deepEqual(await island.invoke("settings_set", { value: settings }), [true, null]);
  const layouts = await until(async () => {
    const seen = await island.execute("return window.__layouts");
    return seen.length > 0 && seen;
  }, "island://layout after the write");
  assert.deepEqual(Object.keys(layouts[0]).sort(), ["align", "anchorX", "marginTop", "scale"]);
  assert.equal(layouts[0].align, "center");
});

test("a press outside the island closes the open panel as the button goes down", async () => {
  const window = await shownIslandWindow(island);
  await island.execute(`window.__outside = 0;
    window.__VENNO_HOST__.listen("island://outside-click", () => window.__outside++);
    window.dispatchEvent(new CustomEvent("venno-open", { detail: "settings" }));`);
  const state = () => island.execute(`return document.querySelector(".island")?.dataset.state`);
  await until(async () => (await state()) === "panel", "the settings panel");
  // Watching outside, as the open panel asks; said here as well, so the
  // press below cannot come before the page's own request.
  assert.deepEqual(await island.invoke("island_watch_outside", { enabled: true }), [true, null]);
  // Below the island, where no window is.
  await movePointer(island.profile, window.x + 10, window.y + window.h + 40);
  await x11(island.profile, "xdotool", "mousedown", "1");
  try {
    await until(() => island.execute("return window.__outside === 1"), "island://outside-click while the button is down");
    await until(async () => (await state()) !== "panel", "the panel to close");
  } finally {
    await x11(island.profile, "xdotool", "mouseup", "1");
  }
  assert.equal(await island.execute("return window.__outside"), 1, "one event per press");
});
