// The settings panel on the real binary: opened from the hover bar, writing
// settings.json, switching autostart, storing a pasted key, listing a fake
// provider's models, and the signed self-update against a feed on 127.0.0.1.
// The island runs from a copy of the binary in a temporary folder, the file
// an update replaces.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { Island, binary, fileContent, makeDesktopProfile, privateSessionBus, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

const KEY = "sk-e2e-" + "k".repeat(24);

let island, profile, pid, program, server, feed, pkg, settingsFile;

function makeKeys(folder) {
  mkdirSync(folder, { recursive: true });
  execFileSync("minisign", ["-G", "-W", "-p", join(folder, "key.pub"), "-s", join(folder, "key.sec")], { stdio: "ignore" });
  return {
    pub: readFileSync(join(folder, "key.pub")).toString("base64"),
    sign(file, trusted) {
      execFileSync("minisign", ["-S", "-s", join(folder, "key.sec"), "-m", file, "-x", file + ".minisig", "-t", trusted], {
        stdio: "ignore",
      });
      return readFileSync(file + ".minisig", "utf8");
    },
  };
}

const platform = `linux-${process.arch === "x64" ? "x86_64" : process.arch === "arm64" ? "aarch64" : process.arch}`;

function feedFor(version, signature) {
  return { version, notes: "Cambios de prueba", pub_date: "2025-05-01T09:30:00Z", platforms: { [platform]: { url: `${server.url}/package`, signature } } };
}

// Runs in the page: clicks the first element matching `selector` whose text is `text`.
const click = (selector, text) =>
  island.execute(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
    text ?? null,
  );
const pageText = () => island.execute("return document.body.innerText");
const showing = (text, what) =>
  until(async () => (await pageText()).includes(text), what ?? `«${text}» on the page`).catch(async (e) => {
    throw new Error(`${e.message}; the page shows: ${(await pageText().catch(() => "")).slice(-3000)}`);
  });

// A session bus of the profile's own with an unlocked keyring on it, so the
// secret store keeps its master key in the Secret Service.
async function privateKeyring(profile) {
  const bus = await privateSessionBus(profile);
  const keyring = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--daemonize"], {
    env: profile.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("venno-e2e");
  const code = await new Promise((ok) => keyring.once("exit", ok));
  assert.equal(code, 0, "gnome-keyring-daemon started");
  return bus;
}

let bus;

before(async () => {
  profile = await makeDesktopProfile();
  bus = await privateKeyring(profile);
  settingsFile = join(profile.dataDir, "settings.json");
  // The copy is not a development build: no first-run autostart, as if it had run before.
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "autostart.init"), "");
  writeFileSync(settingsFile, JSON.stringify({ ai: { provider: "openai", baseUrl: "" } }));
  const folder = join(profile.root, "app");
  mkdirSync(folder);
  program = join(folder, "venno-island");
  copyFileSync(binary, program);
  execFileSync("chmod", ["755", program]);

  // The package: the program itself with a marker after it, so it still runs.
  pkg = Buffer.concat([readFileSync(binary), Buffer.from("\nvenno update 9.9.9\n")]);
  writeFileSync(join(profile.root, "package"), pkg);

  const keys = makeKeys(join(profile.root, "keys"));
  const other = makeKeys(join(profile.root, "other"));
  feed = {
    good: keys.sign(join(profile.root, "package"), "version:9.9.9"),
    foreign: other.sign(join(profile.root, "package"), "version:9.9.9"),
    current: null,
  };

  server = createServer((req, res) => {
    if (req.url === "/island/updates/stable/latest.json") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify(feed.current));
    } else if (req.url === "/package") {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": pkg.length });
      res.end(pkg);
    } else if (req.url === "/v1/models" && req.headers.authorization === `Bearer ${KEY}`) {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ data: [{ id: "chat-small" }, { id: "chat-large" }, { id: "text-embed-3" }] }));
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  server.url = `http://127.0.0.1:${server.address().port}`;
  feed.current = feedFor("9.9.9", feed.foreign);
  writeFileSync(settingsFile, JSON.stringify({ ai: { provider: "openai", baseUrl: `${server.url}/v1` } }));

  profile.env.VENNO_UPDATES_URL = server.url;
  profile.env.VENNO_UPDATE_PUBKEY = keys.pub;
  island = await Island.start(profile, { binary: program });
  pid = island.pid();
  assert.ok(pid, "the island's process");
});
after(async () => {
  if (island) await island.stop();
  else profile?.remove();
  server?.close();
  bus?.kill();
});

test("the panel opens from the hover bar", async () => {
  await openPanel(island, "settings");
  await until(() => island.execute("return !!document.querySelector('.set-panel')"), "the settings panel");
  await showing("Apariencia");
});

test("Forma → Notch reaches settings.json", async () => {
  assert.ok(await click(".set-seg-btn", "Notch"));
  await fileContent(settingsFile, (doc) => doc.shape === "notch", "shape notch in settings.json");
});

test("the autostart switch creates and removes the autostart entry", async () => {
  assert.ok(await click(".set-nav-btn", "Rendimiento e inicio"));
  const toggle = "[aria-label='Iniciar con Windows']";
  await until(() => island.execute(`return !!document.querySelector("${toggle}")`), "the autostart switch");
  assert.equal(existsSync(profile.autostartEntry), false);
  await click(toggle);
  await until(async () => existsSync(profile.autostartEntry), "the autostart entry");
  await until(() => island.execute(`return document.querySelector("${toggle}").getAttribute("aria-checked") === "true"`), "the switch on");
  await click(toggle);
  await until(async () => !existsSync(profile.autostartEntry), "the entry removed");
});

test("a pasted key is stored encrypted and never reaches the page or settings.json", async () => {
  assert.ok(await click(".set-nav-btn", "Venno AI"));
  await until(() => island.execute("return !!document.querySelector(\"input[aria-label='API key']\")"), "the key field");
  await island.execute(
    `const field = document.querySelector("input[aria-label='API key']");
     const data = new DataTransfer();
     data.setData("text/plain", arguments[0]);
     field.focus();
     field.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    KEY,
  );
  await showing("✓ Clave guardada y cifrada");
  assert.deepEqual(await island.invoke("secret_has", { name: "ai.openai" }), [true, true]);
  assert.equal(await island.execute("return document.querySelector(\"input[aria-label='API key']\").value"), "");
  const html = await island.execute("return document.documentElement.outerHTML + JSON.stringify(localStorage)");
  assert.equal(html.includes(KEY), false, "the key is not in the page");
  assert.equal(readFileSync(settingsFile, "utf8").includes(KEY), false, "the key is not in settings.json");
});

test("Cargar modelos lists the fake provider's chat models", async () => {
  assert.ok(await click("button", "Cargar modelos"));
  await showing(
    "2 modelos de chat disponibles (ocultos 1 de embeddings, seguridad, visión o traducción): elige uno en el campo Modelo",
  );
  assert.ok(await click("[aria-label='Modelo']"));
  await until(async () => {
    const options = await island.execute("return [...document.querySelectorAll('.set-pick-opt')].map((o) => o.textContent)");
    return options.includes("chat-large") && options.includes("chat-small") && !options.some((o) => o.includes("embed"));
  }, "the chat models in the picker");
  await island.execute("document.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))");
});

test("Comprobar finds the feed's newer version", async () => {
  assert.ok(await click(".set-nav-btn", "Acerca de"));
  assert.ok(await click("button", "Comprobar"));
  await showing("Nueva versión 9.9.9");
  await showing("Cambios de prueba");
});

test("a package signed by another key moves the progress bar, then is refused; the file stays", async () => {
  const before = readFileSync(program);
  await island.execute(`window.__updateSeen = []; window.__VENNO_HOST__.listen("updater://progress", (p) => window.__updateSeen.push(p));`);
  assert.ok(await click("button", "Descargar e instalar"));
  await showing("Firma no válida: ");
  const seen = await island.execute("return window.__updateSeen");
  assert.ok(seen.length > 0, "progress arrived");
  assert.deepEqual(seen.at(-1), { bytes: pkg.length, total: pkg.length });
  assert.ok(await island.execute("return !!document.querySelector('.set-update-bar .bar-fill')"), "the progress bar");
  assert.ok(readFileSync(program).equals(before), "the executable is unchanged");
  assert.equal(readlinkSync(`/proc/${pid}/exe`), program);
});

// Holds the database's write lock from another connection until released.
async function lockDatabase(file, flag) {
  const shell = spawn("sqlite3", ["-bail", file], { stdio: ["pipe", "ignore", "inherit"] });
  shell.stdin.write(`.timeout 60000\nBEGIN EXCLUSIVE;\n.system touch '${flag}'\n`);
  await until(async () => existsSync(flag), "the database to be locked", 60000);
  const ended = new Promise((ok) => shell.once("exit", ok));
  return {
    // Once is enough; later calls wait for the same end.
    release() {
      if (shell.stdin.writable) shell.stdin.end("COMMIT;\n.quit\n");
      return ended;
    },
  };
}

// The names of the process's threads.
function threadNames(pid) {
  const names = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      names.push(readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim());
    } catch {
      // ended meanwhile
    }
  }
  return names;
}

test("with the test key the running copy is replaced and executed again, once what was written is on disk", async () => {
  feed.current = feedFor("9.9.9", feed.good);
  // Another program holds the database, so the ordered writer is kept busy
  // by task saves (each waits out its busy time); a value written after them
  // reaches the disk only if the restart waits for the way out.
  const lock = await lockDatabase(join(profile.dataDir, "venno.db"), join(profile.root, "db-locked"));
  try {
    await replacedOnceWritten(lock);
  } finally {
    await lock.release();
  }
});

async function replacedOnceWritten(lock) {
  await island.execute(`
    const host = window.__VENNO_HOST__;
    for (let i = 0; i < 12; i++) host.invoke("tasks_save", { task: { title: "antes de actualizar " + i } }).catch(() => {});
    host.invoke("kv_set", { key: "venno.e2e-update", value: "guardado" }).catch(() => {});`);
  assert.ok(await click("button", "Comprobar"));
  await until(() => click("button", "Descargar e instalar"), "the install button");
  // The database is let go once the program is going down (its cursor
  // watcher joined) or, without a way out, has already become the new one.
  const executedAgain = () => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === program && statSync(program).size === pkg.length;
    } catch {
      return false;
    }
  };
  await until(async () => executedAgain() || !threadNames(pid).includes("venno-cursor"), "the program to go down", 180000);
  await lock.release();

  // Once replaced, the running image's file is gone until the process
  // executes the new one. The kernel names the new file a moment before it
  // has laid out the new command line (empty meanwhile), so both are awaited.
  const commandLine = () => readFileSync(`/proc/${pid}/cmdline`, "utf8");
  await until(async () => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === program && readFileSync(program).equals(pkg) && commandLine() !== "";
    } catch {
      return false;
    }
  }, "the process running the new file", 180000);
  const cmdline = commandLine().split("\0");
  assert.equal(cmdline[0], program);
  assert.ok(cmdline.includes("--automation"), "started again with its arguments");
  const state = join(profile.dataDir, "state.json");
  const stored = existsSync(state) ? JSON.parse(readFileSync(state, "utf8")) : {};
  assert.equal(stored["venno.e2e-update"], "guardado", "the value written before the install");
}
