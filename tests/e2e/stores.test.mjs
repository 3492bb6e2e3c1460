// The page's stores reach the profile's files: web-storage keys under
// "venno." end up in state.json, the settings store's document in
// settings.json, and state.json's keys are in web storage at the next start.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, fileContent, makeProfile, until } from "./harness.mjs";

let island, stateFile, settingsFile;
before(async () => {
  const profile = makeProfile();
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "state.json"), JSON.stringify({ "venno.seeded": "de antes" }));
  island = await Island.start(profile);
  stateFile = join(profile.dataDir, "state.json");
  settingsFile = join(profile.dataDir, "settings.json");
  // The island's own code loads only once the mirror has filled web storage.
  await until(() => island.execute("return !!document.querySelector('.island')"), "the island to render");
});
after(async () => {
  await island?.stop();
});

test("keys already in state.json are in the page's web storage at start", async () => {
  assert.equal(await island.execute("return localStorage.getItem('venno.seeded')"), "de antes");
});

test("a venno. key set in web storage reaches state.json, and so does its removal", async () => {
  const value = 'línea "uno"\nlínea dos \\ fin';
  await island.execute(
    "localStorage.setItem('otra.clave', 'solo local'); localStorage.setItem('venno.e2e.note', arguments[0]);",
    value,
  );
  const written = await fileContent(stateFile, (doc) => doc["venno.e2e.note"] === value, "the key in state.json");
  assert.equal(written["venno.seeded"], "de antes");
  assert.equal("otra.clave" in written, false, "keys outside the prefix stay in the page");

  await island.execute("localStorage.removeItem('venno.e2e.note')");
  const removed = await fileContent(stateFile, (doc) => !("venno.e2e.note" in doc), "the key gone from state.json");
  assert.equal(removed["venno.seeded"], "de antes");
});

test("a change made through the settings store reaches settings.json and the pill", async () => {
  await until(() => island.execute("return window.__VENNO_TEST__.settings.getSnapshot().ready"), "the stored settings");
  // A burst of changes, as a dragged slider makes: the last one is what lands.
  await island.execute(`
    const store = window.__VENNO_TEST__.settings;
    for (const width of [130, 140, 150])
      store.update((s) => ({ ...s, idle: { ...s.idle, content: "clock", clock24h: true }, size: { ...s.size, idleWidth: width } }));`);
  const doc = await fileContent(
    settingsFile,
    (d) => d.idle?.content === "clock" && d.size?.idleWidth === 150,
    "the change in settings.json",
  );
  // Written whole: the rest of the document came along with the change.
  assert.equal(doc.position.anchor, "center");
  assert.equal(doc.hover.enabled, true);
  assert.deepEqual(await island.invoke("settings_get"), [true, doc]);
  const clock = await until(
    () => island.execute("const c = document.querySelector('.island .idle-clock'); return c && c.textContent"),
    "the clock on the pill",
  );
  assert.match(clock, /^\d\d:\d\d$/);
});
