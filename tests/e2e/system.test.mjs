// The storage, system and cloud panels of the real island, opened from the
// hover bar's "more" grid, against what the machine itself reports: GNU df,
// /proc/meminfo, /sys and a running stand-in for the Dropbox client.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { Island, makeProfile, movePointer, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

const run = promisify(execFile);

let island, profile, dropbox, dropboxFolder;

before(async () => {
  profile = makeProfile();
  const home = profile.env.HOME;
  dropboxFolder = join(home, "Dropbox");
  mkdirSync(dropboxFolder, { recursive: true });
  mkdirSync(join(home, ".dropbox"), { recursive: true });
  writeFileSync(join(home, ".dropbox", "info.json"), JSON.stringify({ personal: { path: dropboxFolder, host: 7 } }));
  // The client as the process list shows it: a program named "dropbox".
  const bin = join(profile.root, "bin");
  mkdirSync(bin);
  copyFileSync("/bin/sleep", join(bin, "dropbox"));
  chmodSync(join(bin, "dropbox"), 0o755);
  dropbox = spawn(join(bin, "dropbox"), ["600"], { env: profile.env, stdio: "ignore" });
  island = await Island.start(profile);
});

after(async () => {
  dropbox?.kill("SIGKILL");
  await island?.stop();
});

// Bytes from the page's "12.5 GB" form (within its rounding).
function parseBytes(text) {
  const m = text.match(/^([\d.]+) (B|KB|MB|GB|TB)$/);
  assert.ok(m, `a size: ${text}`);
  return Number(m[1]) * 1024 ** ["B", "KB", "MB", "GB", "TB"].indexOf(m[2]);
}

const near = (shown, bytes) => Math.abs(parseBytes(shown) - bytes) <= 0.006 * bytes;

// Opens the panel from the hover bar (these three sit in its "more" grid)
// and waits for its title.
async function openFromMore(id, title) {
  await openPanel(island, id);
  await until(
    async () => (await island.execute(`return document.querySelector(".panel-title")?.textContent`)) === title,
    `the ${id} panel`,
  );
}

// After each test, passed or not: the panel closed and the pointer off the
// island, so the pill rests for the next.
afterEach(async () => {
  await island.execute(`document.querySelector(".panel-close")?.click()`);
  await until(async () => !(await island.execute(`return !!document.querySelector(".panel-frame")`)), "the panel closed");
  await movePointer(island.profile, 5, 1070);
});

// df's size and available bytes per mount point.
async function dfReport() {
  const { stdout } = await run("df", ["-a", "-B1", "--output=size,avail,target"]);
  const report = new Map();
  for (const line of stdout.split("\n").slice(1)) {
    const m = line.match(/^\s*(\d+)\s+(\d+)\s+(.+)$/);
    if (m) report.set(m[3], { size: Number(m[1]), avail: Number(m[2]) });
  }
  return report;
}

test("the storage panel shows one card per drive, with df's sizes", async () => {
  await openFromMore("storage", "Almacenamiento");
  const [ok, drives] = await island.invoke("storage_drives", {});
  assert.ok(ok, String(drives));
  const cards = await until(async () => {
    const c = await island.execute(`return [...document.querySelectorAll(".drive-card")].map((card) => ({
        letter: card.querySelector(".status-name b").textContent,
        line: card.querySelector(".tiny").textContent }))`);
    return c.length > 0 || drives.length === 0 ? c : null;
  }, "the drive cards");
  assert.deepEqual(cards.map((c) => c.letter), drives.map((d) => d.letter));

  const df = await dfReport();
  for (const [i, drive] of drives.entries()) {
    const seen = df.get(drive.letter);
    assert.ok(seen, `df knows ${drive.letter}`);
    assert.equal(drive.total, seen.size, `total of ${drive.letter}`);
    assert.ok(Math.abs(drive.free - seen.avail) <= 0.01 * drive.total, `free of ${drive.letter}: ${drive.free} vs ${seen.avail}`);
    const total = cards[i].line.match(/ libres de (.+) · /);
    assert.ok(total && near(total[1], drive.total), cards[i].line);
  }
});

test("the system panel shows — for the processor until its second reading, and the memory and the battery", async () => {
  // Every pair of figures the CPU and RAM cards show, from before the panel
  // exists, as each change reaches the page. Nothing asked for the system
  // figures before: the panel's first reading is the process's first.
  await island.execute(`window.__figuresSeen = [];
    window.__figuresWatch = new MutationObserver(() => {
      const shown = [...document.querySelectorAll(".gauge-card .status-value")].map((v) => v.textContent);
      const last = window.__figuresSeen.at(-1);
      if (shown.length === 2 && (!last || last.join() !== shown.join())) window.__figuresSeen.push(shown);
    });
    window.__figuresWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await openFromMore("system", "Sistema");
  const seen = await until(async () => {
    const s = await island.execute("return window.__figuresSeen");
    return s.some(([cpu]) => /^\d+%$/.test(cpu)) ? s : null;
  }, "a processor percentage");
  await island.execute("window.__figuresWatch.disconnect()");
  // Nothing before the first reading; the first reading brings the memory
  // but no processor figure, which only a later reading brings.
  const percent = /^\d+%$/;
  assert.deepEqual(seen[0], ["—", "—"], `shown: ${JSON.stringify(seen)}`);
  const firstCpu = seen.findIndex(([cpu]) => percent.test(cpu));
  assert.ok(
    seen.slice(0, firstCpu).some(([cpu, ram]) => cpu === "—" && percent.test(ram)),
    `shown: ${JSON.stringify(seen)}`,
  );

  const memTotal = Number(readFileSync("/proc/meminfo", "utf8").match(/^MemTotal:\s+(\d+) kB/m)[1]) * 1024;
  const ram = await island.execute(`return document.querySelectorAll(".gauge-card .tiny")[1].textContent`);
  assert.ok(near(ram.split(" / ")[1], memTotal), `${ram} of ${memTotal}`);

  const batteries = readdirSync("/sys/class/power_supply").filter((name) => {
    try {
      return readFileSync(`/sys/class/power_supply/${name}/type`, "utf8").trim() === "Battery";
    } catch {
      return false;
    }
  });
  const battery = await island.execute(`return document.querySelector(".battery-row .status-value").textContent`);
  if (batteries.length === 0) assert.equal(battery, "Sin batería");
  else assert.match(battery, /^(\d+%( · cargando)?|Sin batería)$/);
});

test("the cloud panel finds the running Dropbox and its folder, and nothing else", async () => {
  await openFromMore("cloud", "Nube");
  const lines = await until(async () => {
    const l = await island.execute(`return [...document.querySelectorAll(".cloud-card")].map((c) => ({
        name: c.querySelector("b").textContent, line: c.querySelector(".cloud-line").textContent }))`);
    return l.length === 3 ? l : null;
  }, "three cloud cards");
  assert.deepEqual(lines, [
    { name: "OneDrive", line: "No conectado" },
    { name: "Google Drive", line: "No conectado" },
    { name: "Dropbox", line: `En ejecución · ${dropboxFolder}` },
  ]);
});
