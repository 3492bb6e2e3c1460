// The weather, tasks, clock and calendar panels of the real island, each
// opened from the hover bar under the real pointer: the weather service is a
// fake server on 127.0.0.1, the tasks live in the profile's venno.db, and the
// page's stores reach settings.json and state.json.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { drawnPixels } from "./drawn.mjs";
import { Island, fileContent, makeDesktopProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

const FIXTURES = "tests/fixtures/media";
const HOUR = 3_600_000;

let island, profile, weather, db, settingsFile, stateFile;

// The weather service: the fixtures for Madrid, every request kept.
function weatherServer() {
  const requests = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    requests.push(url);
    const file = { "/v1/search": "geocoding_madrid.json", "/v1/forecast": "forecast_madrid.json" }[url.pathname];
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "application/json" }).end(readFileSync(join(FIXTURES, file)));
  });
  return new Promise((ok) =>
    server.listen(0, "127.0.0.1", () => ok({ requests, url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() })),
  );
}

const sql = (query) => execFileSync("sqlite3", ["-json", db, query], { encoding: "utf8" }).trim();
const rows = (query) => JSON.parse(sql(query) || "[]");

// The driver's own element commands: typing and clicking as a user would.
const driver = (method, path, body) => island.command(method, path, body);
async function element(css) {
  await until(() => island.execute("return !!document.querySelector(arguments[0])", css), css);
  return Object.values(await driver("POST", "/element", { using: "css selector", value: css }))[0];
}
// Buttons may enter with an animation; the driver refuses a
// click on one not yet interactable, and nothing happens then, so it retries.
const click = (css) =>
  until(async () => {
    await driver("POST", `/element/${await element(css)}/click`, {});
    return true;
  }, `a click on ${css}`);
const typeInto = async (css, text) => driver("POST", `/element/${await element(css)}/value`, { text });
const text = (css) => island.execute("const e = document.querySelector(arguments[0]); return e && e.textContent", css);
const ENTER = "\uE007";
const BACKSPACE = "\uE003";

// Opens the panel from the hover bar and waits for its title.
async function openFromBar(id, title) {
  await openPanel(island, id);
  await until(async () => (await text(".panel-title"))?.startsWith(title), `the ${id} panel`);
}

async function closePanel() {
  await click(".panel-close");
  await until(async () => !(await island.execute("return !!document.querySelector('.panel-frame')")), "the panel closed");
}

// The value state.json holds for a web-storage key, once `accept` takes it.
const stored = async (key, accept, what) =>
  JSON.parse((await fileContent(stateFile, (doc) => typeof doc[key] === "string" && accept(JSON.parse(doc[key])), what))[key]);

before(async () => {
  weather = await weatherServer();
  profile = await makeDesktopProfile();
  profile.env.VENNO_GEOCODING_URL = weather.url;
  profile.env.VENNO_FORECAST_URL = weather.url;
  mkdirSync(profile.dataDir, { recursive: true });
  db = join(profile.dataDir, "venno.db");
  settingsFile = join(profile.dataDir, "settings.json");
  stateFile = join(profile.dataDir, "state.json");
  // Tasks left by an earlier run: one reminder 5 h old, one 7 h old.
  const now = Date.now();
  sql(`CREATE TABLE task (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, notes TEXT NOT NULL DEFAULT '',
         category TEXT NOT NULL DEFAULT '', priority INTEGER NOT NULL DEFAULT 1, due INTEGER, remind INTEGER,
         done INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, updated INTEGER NOT NULL);
       INSERT INTO task (title, remind, created, updated) VALUES
         ('Regar las plantas', ${now - 5 * HOUR}, ${now - 6 * HOUR}, ${now - 6 * HOUR}),
         ('Llamar al banco', ${now - 7 * HOUR}, ${now - 8 * HOUR}, ${now - 8 * HOUR});`);
  island = await Island.start(profile);
  await until(() => island.execute("return window.__VENNO_TEST__.settings.getSnapshot().ready"), "the stored settings");
});
after(async () => {
  if (island) await island.stop();
  else profile?.remove();
  weather?.close();
});

test("a stored reminder 5 h old is announced at start, one 7 h old is not", async () => {
  const list = await stored(
    "venno.notifications",
    (l) => l.some((n) => n.app === "Tareas" && n.title === "Recordatorio"),
    "the reminder in the notification history",
  );
  const reminders = list.filter((n) => n.app === "Tareas").map((n) => [n.title, n.body, n.priority]);
  assert.deepEqual(reminders, [["Recordatorio", "Regar las plantas", 2]]);
});

test("weather: the typed city's report from the service, and 'cambiar ciudad' forgets the city", async () => {
  await openFromBar("weather", "Clima");
  await typeInto(".weather-city", "Madrid");
  await click(".weather-form button[type=submit]");
  await until(async () => (await text(".weather-temp")) === "11°", "the fixture's temperature");
  assert.equal(await island.execute("return document.querySelectorAll('.weather-day').length"), 5);
  assert.equal(await text(".weather-day"), "Hoy12° 3°5%");
  const search = weather.requests.find((u) => u.pathname === "/v1/search");
  assert.equal(search.searchParams.get("name"), "Madrid");
  await fileContent(settingsFile, (d) => d.weather?.city === "Madrid", "the city in settings.json");

  await click(".weather-change");
  await fileContent(settingsFile, (d) => d.weather?.city === "", "the city emptied in settings.json");
  await element(".weather-city");
  await closePanel();
});

test("tasks: a quick-added task is a row of venno.db, and ticking it moves it to 'Completadas'", async () => {
  await openFromBar("tasks", "Tareas");
  await until(async () => (await text(".panel-title")) === "Tareas · 2 pendientes", "the stored tasks");
  await typeInto("input[placeholder='Nueva tarea… (Enter)']", "Comprar pan" + ENTER);
  await until(async () => (await text(".panel-title")) === "Tareas · 3 pendientes", "the new task listed");
  const [{ id, ...row }] = rows("SELECT id, title, done, priority FROM task WHERE title = 'Comprar pan'");
  assert.deepEqual(row, { title: "Comprar pan", done: 0, priority: 1 });

  const titles = () => island.execute("return [...document.querySelectorAll('.task-title')].map((t) => t.textContent)");
  const index = (await titles()).indexOf("Comprar pan");
  await click(`.task-row:nth-child(${index + 1}) .task-check`);
  await until(async () => !(await titles()).includes("Comprar pan"), "the task gone from 'Pendientes'");
  assert.deepEqual(rows(`SELECT done FROM task WHERE id = ${id}`), [{ done: 1 }]);
  await click(".task-tab:nth-child(2)");
  await until(async () => (await titles()).includes("Comprar pan"), "the task under 'Completadas'");
  await closePanel();
});

test("clock: a 0,05-minute timer ends with the 'Reloj' notification", async () => {
  await openFromBar("clock", "Reloj");
  await click(".clock-tab-btn:nth-child(2)");
  await typeInto("input[aria-label=Minutos]", BACKSPACE + "0,05");
  await typeInto("input[placeholder='Etiqueta (opcional)']", "Té" + ENTER);
  await until(async () => (await text(".clock-timer .small")) === "Té · 0:03", "the timer's card");
  const list = await stored(
    "venno.notifications",
    (l) => l.some((n) => n.app === "Reloj"),
    "the timer's notification in state.json",
  );
  assert.deepEqual(
    list.filter((n) => n.app === "Reloj").map((n) => [n.title, n.body, n.priority]),
    [["Té", "El temporizador ha terminado", 2]],
  );
  await closePanel();
});

test("calendar: an added event lands in state.json under venno.calendar", async () => {
  await openFromBar("calendar", "Calendario");
  await typeInto("input[placeholder='Nuevo evento']", "Cena con Ana" + ENTER);
  await until(async () => (await text(".cal-event-title")) === "Cena con Ana", "the event listed");
  const events = await stored("venno.calendar", (l) => l.length === 1, "the event in state.json");
  assert.equal(events[0].title, "Cena con Ana");
  assert.equal(events[0].allDay, true);
  const start = new Date(events[0].start);
  assert.deepEqual([start.getHours(), start.getMinutes()], [0, 0]);
  await closePanel();
});

test("calendar: an empty time field does not look like a time, and the event gets the time shown", async () => {
  await openFromBar("calendar", "Calendario");
  const field = "input[aria-label=Hora]";
  // Unfocused, as a person sees it before and after typing (no caret, no highlight).
  const blur = () => island.execute("document.activeElement?.blur()");
  await blur();
  const empty = await drawnPixels(island, field);
  await typeInto(field, "12:30");
  await blur();
  const typed = await drawnPixels(island, field);
  // Told apart at a glance: not a shade or two (an engine's placeholder look).
  let apart = 0;
  for (let i = 0; i < empty.data.length; i += 3)
    if ([0, 1, 2].some((k) => Math.abs(empty.data[i + k] - typed.data[i + k]) > 48)) apart++;
  assert.ok(apart >= 20, `the empty time field looks like one holding 12:30 (${apart} pixels tell them apart)`);

  await typeInto("input[placeholder='Nuevo evento']", "Dentista" + ENTER);
  const events = await stored("venno.calendar", (l) => l.some((e) => e.title === "Dentista"), "the event in state.json");
  const event = events.find((e) => e.title === "Dentista");
  assert.equal(event.allDay, false);
  const start = new Date(event.start);
  assert.deepEqual([start.getHours(), start.getMinutes()], [12, 30]);
  await closePanel();
});

test("calendar: with events on the day, the row that adds the next one stays inside the panel", async () => {
  await openFromBar("calendar", "Calendario");
  const rows = () => island.execute("return document.querySelectorAll('.cal-event').length");
  for (const title of ["Uno", "Dos", "Tres"]) {
    const before = await rows();
    await typeInto("input[placeholder='Nuevo evento']", title + ENTER);
    await until(async () => (await rows()) === before + 1, `«${title}» listed`);
  }
  // The body itself does not scroll (the driver's typing would have scrolled
  // it to the field): the day's list does, above the add row.
  const [add, body] = await island.execute(
    `return [".cal-add", ".panel-body"].map((css) => {
       const e = document.querySelector(css);
       const r = e.getBoundingClientRect();
       return { top: r.top, bottom: r.bottom, overflow: e.scrollHeight - e.clientHeight };
     })`,
  );
  assert.ok(body.overflow <= 1, `the panel's body overflows by ${body.overflow} px`);
  assert.ok(add.top >= body.top && add.bottom <= body.bottom + 0.5,
    `the add row ${JSON.stringify(add)} is outside the body ${JSON.stringify(body)}`);
  await closePanel();
});
