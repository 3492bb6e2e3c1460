// Files and applications on the real island, on a desktop of its own with a
// private session bus: the search panel finds and starts an installed
// application, dropped files show on the shelf and reach the file manager,
// a shelf file dragged out by the real pointer lands in another program's
// window, and the picker browses the user's folders.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { Island, binary, fileContent, makeDesktopProfile, privateSessionBus, movePointer, until, x11 } from "./harness.mjs";
import { dragOnto, islandBox, watchCursor } from "./drops.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";

const tools = join(dirname(binary), "tests");

let profile, island, bus, fileManager, launched, folders, work;

// A program the test keeps running, with the lines it has printed so far.
function startTool(command, args = []) {
  const child = spawn(command, args, { env: profile.env, stdio: ["ignore", "pipe", "pipe"] });
  const tool = { child, out: "", err: "" };
  child.stdout.on("data", (d) => (tool.out += d));
  child.stderr.on("data", (d) => (tool.err += d));
  tool.lines = () => tool.out.split("\n").filter(Boolean);
  tool.line = (test, what) =>
    until(async () => {
      if (child.exitCode !== null) throw new Error(`${command} ended: ${tool.err}`);
      return tool.lines().find(test);
    }, what, 60000);
  tool.stop = () => child.exitCode === null && child.kill("SIGTERM");
  return tool;
}

function writeFile(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  return path;
}

// An installed application that records its launch, with a 48-px hicolor
// icon of one colour; a handler of folders that records what it was given,
// so nothing real opens.
async function installDesktop() {
  const data = profile.env.XDG_DATA_HOME;
  launched = join(profile.root, "launched.txt");
  const recorder = writeFile(join(profile.root, "bin", "record"),
    `#!/bin/sh\nprintf '%s\\n' "$@" > '${launched}.part' && mv '${launched}.part' '${launched}'\n`);
  chmodSync(recorder, 0o755);
  const entry = (id, body) => writeFile(join(data, "applications", id), `[Desktop Entry]\nType=Application\n${body}`);
  entry("venno-fixture.desktop", `Name=Venno Fixture\nExec=${recorder} launched-fixture\nIcon=venno-fixture\n`);
  entry("venno-folders.desktop", `Name=Carpetas de prueba\nExec=${recorder} %U\nMimeType=inode/directory;\nNoDisplay=true\n`);
  writeFile(join(profile.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\ninode/directory=venno-folders.desktop\n");
  const icons = join(data, "icons", "hicolor");
  mkdirSync(join(icons, "48x48", "apps"), { recursive: true });
  await x11(profile, "convert", "-size", "48x48", "xc:rgb(200,30,60)", `PNG32:${join(icons, "48x48", "apps", "venno-fixture.png")}`);
  writeFile(join(icons, "index.theme"),
    "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n");
}

// The six user folders under Spanish names, as xdg-user-dirs writes them.
function installFolders() {
  const home = profile.env.HOME;
  folders = {
    DESKTOP: "Escritorio", DOWNLOAD: "Descargas", DOCUMENTS: "Documentos",
    PICTURES: "Imágenes", VIDEOS: "Vídeos", MUSIC: "Música",
  };
  let dirs = "";
  for (const [key, name] of Object.entries(folders)) {
    mkdirSync(join(home, name), { recursive: true });
    dirs += `XDG_${key}_DIR="$HOME/${name}"\n`;
  }
  writeFile(join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), dirs);
  writeFile(join(home, "Escritorio", "nota.txt"), "nota\n");
  writeFile(join(home, "Escritorio", ".oculto"), "no se ve\n");
  writeFile(join(home, "Documentos", "b.txt"), "b\n");
  writeFile(join(home, "Documentos", "A.txt"), "a\n");
  writeFile(join(home, "Documentos", "Proyectos", "plan.md"), "# plan\n");
}

before(async () => {
  profile = await makeDesktopProfile();
  work = join(profile.root, "work");
  mkdirSync(work);
  // A bus of its own: the stand-in is the only file manager the island can reach.
  bus = await privateSessionBus(profile);
  await installDesktop();
  installFolders();
  fileManager = startTool(join(tools, "file_manager_standin"));
  await fileManager.line((l) => l === "ready", "the stand-in file manager on the bus");
  island = await Island.start(profile);
  await until(() => island.execute("return !!window.__VENNO_TEST__.island"), "the island's test hooks");
});

after(async () => {
  await x11(profile, "xdotool", "mouseup", "1").catch(() => {});
  fileManager?.stop();
  if (island) await island.stop();
  else profile?.remove();
  bus?.kill("SIGTERM");
});

const state = () => island.execute(`return document.querySelector(".island")?.dataset.state`);

// Each test starts from the pill at rest: no panel, nothing held, the
// pointer away from the island.
beforeEach(async () => {
  await x11(profile, "xdotool", "mouseup", "1").catch(() => {});
  await island.execute(`document.querySelector(".panel-close, .search-close")?.click();
    window.__VENNO_TEST__.island.shelfPaths.set([]);`);
  await movePointer(profile, 1900, 1000);
  await until(async () => ["idle", "gamer"].includes(await state()), "the pill at rest");
});

const text = (selector) => island.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, selector);
// Clicks the first element matching `selector` whose text is `label`.
const click = (selector, label) =>
  until(
    () =>
      island.execute(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
         if (!el) return false;
         el.click();
         return true;`,
        selector,
        label,
      ),
    `${selector} «${label}»`,
  );

// The colour in the middle of a drawn image, as [r, g, b, a]; null until it
// has loaded.
const middlePixel = (selector) =>
  island.execute(
    `const img = document.querySelector(arguments[0]);
     if (!img || !img.complete || !img.naturalWidth || !img.src.startsWith("data:image/png;base64,")) return null;
     const canvas = document.createElement("canvas");
     canvas.width = img.naturalWidth;
     canvas.height = img.naturalHeight;
     const g = canvas.getContext("2d");
     g.drawImage(img, 0, 0);
     return [...g.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data];`,
    selector,
  );

// The middle of the first element matching `selector`, on the screen.
async function screenCentre(selector) {
  const win = await shownIslandWindow(island);
  const r = await until(
    () =>
      island.execute(`const el = document.querySelector(arguments[0]);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, ratio: devicePixelRatio };`, selector),
    selector,
  );
  return [Math.round(win.x + r.x * r.ratio), Math.round(win.y + r.y * r.ratio)];
}

async function shelfPanel() {
  await openPanel(island, "shelf");
  await until(async () => (await text(".panel-title"))[0]?.startsWith("Bandeja"), "the shelf panel");
}

test("the search panel finds the installed application with its icon, and Enter starts it", async () => {
  await openPanel(island, "search");
  const win = await shownIslandWindow(island);
  await until(() => island.execute(`return document.activeElement?.matches(".search-input") ?? false`),
    "the search field with the focus");
  await until(async () => (await x11(profile, "xdotool", "getwindowfocus")).trim() === win.id,
    "the keyboard on the island's window");

  await x11(profile, "xdotool", "type", "--delay", "30", "Venno Fixture");
  const selected = '.search-row[aria-selected="true"]';
  await until(
    async () =>
      (await island.execute(`return document.querySelector(".search-input").value`)) === "Venno Fixture" &&
      (await text(`${selected} .search-row-text`))[0] === "Venno Fixture",
    "the application first in the list",
  );
  assert.deepEqual(await text(`${selected} .search-tag`), ["App"]);
  // Its own icon, the solid square installed with it, not the fallback symbol.
  assert.deepEqual(await until(() => middlePixel(`${selected} .search-row-icon img`), "the application's icon"),
    [200, 30, 60, 255]);

  await x11(profile, "xdotool", "key", "Return");
  assert.equal(await fileContent(launched, (t) => t.endsWith("\n"), "the application's launch", { json: false }),
    "launched-fixture\n");
  await until(async () => (await state()) !== "panel", "the panel closed after the launch");
  assert.deepEqual(JSON.parse(await island.execute(`return localStorage.getItem("venno.search.recent")`)),
    ["venno-fixture.desktop"]);
});

test("dropped files show on the shelf with names and thumbnails, and the folder opens in the file manager", async () => {
  const photo = join(work, "foto roja.png");
  await x11(profile, "convert", "-size", "400x300", "xc:rgb(210,20,20)", `PNG32:${photo}`);
  const notes = writeFile(join(work, "notas.txt"), "notas\n");

  const window = await shownIslandWindow(island);
  await watchCursor(island);
  const box = await islandBox(island, window, "idle");
  const report = await dragOnto(island, window, box, box.left + (box.right - box.left) / 4, (box.top + box.bottom) / 2,
    [photo, notes]);
  assert.match(report, /^accepted=1 finished=1 /);
  await islandBox(island, window, "held");

  await shelfPanel();
  await until(async () => (await text(".shelf-tile-name")).join("|") === "foto roja.png|notas.txt", "both tiles");
  assert.equal((await text(".panel-title"))[0], "Bandeja · 2");
  const thumb = `.shelf-tile[data-path="${photo}"] img.file-thumb`;
  const [r, g, b] = await until(() => middlePixel(thumb), "the photo's thumbnail");
  assert.deepEqual([r, g, b], [210, 20, 20]);

  await click(".shelf-chip", "Mostrar en carpeta");
  assert.equal(await fileManager.line((l) => l.startsWith("ShowItems "), "the file manager asked to show it"),
    `ShowItems ${pathToFileURL(photo).href}`);
});

test("a shelf file dragged by the pointer onto another program's window arrives there", async () => {
  const report = writeFile(join(work, "informe final.txt"), "informe\n");
  await island.execute(`window.__VENNO_TEST__.island.shelfPaths.set([arguments[0]])`, report);
  const target = startTool(join(tools, "drop_target"), ["200", "600"]);
  try {
    const id = (await target.line((l) => l.startsWith("ready "), "the drop target's window")).slice(6);
    const geometry = Object.fromEntries(
      (await x11(profile, "xdotool", "getwindowgeometry", "--shell", id)).trim().split("\n").map((l) => l.split("=")),
    );
    const [tx, ty] = [Number(geometry.X) + 180, Number(geometry.Y) + 120];

    await shelfPanel();
    await until(async () => (await text(".shelf-tile-name"))[0] === "informe final.txt", "the tile");
    const [px, py] = await screenCentre(".shelf-tile");
    await movePointer(profile, px, py);
    await x11(profile, "xdotool", "mousedown", "1");
    // Past the tile's 5-px threshold, then over to the other window; the
    // drag sends its position as the pointer moves, so it moves until the
    // window has seen the files over it.
    await movePointer(profile, px + 12, py);
    let nudge = 0;
    await until(async () => {
      await movePointer(profile, tx + (nudge++ % 3), ty);
      return target.lines().includes("over");
    }, "the files over the drop target");
    await x11(profile, "xdotool", "mouseup", "1");

    assert.equal(await target.line((l) => l.startsWith("dropped"), "the drop"), `dropped ${pathToFileURL(report).href}`);
    await until(async () => (await text(".shelf-status"))[0] === "Archivo soltado ✓", "the shelf's status line");
  } finally {
    target.stop();
  }
});

test("the picker lists the places and walks into folders", async () => {
  await island.execute(`localStorage.removeItem("venno.fb.last")`);
  await shelfPanel();
  await island.execute(`window.__picked = null;
    window.__VENNO_TEST__.island.pickerRequest.set({ title: "Elegir archivos", onPick: (paths) => { window.__picked = paths; } });`);
  const home = profile.env.HOME;
  const places = await until(async () => {
    const list = await island.execute(`return [...document.querySelectorAll(".fb-place")].map((p) => [p.textContent, p.title])`);
    return list.length >= 6 && list;
  }, "the places");
  assert.deepEqual(places.slice(0, 6), Object.values(folders).map((name) => [name, join(home, name)]));
  // The first place opens first; hidden files stay out.
  await until(async () => (await text(".fb-row .fb-name")).join("|") === "nota.txt", "the desktop folder's files");

  await click(".fb-place", "Documentos");
  await until(async () => (await text(".fb-row .fb-name")).join("|") === "Proyectos|A.txt|b.txt", "Documentos, folders first");
  await click(".fb-row .fb-name", "Proyectos");
  await until(async () => (await text(".fb-row .fb-name")).join("|") === "plan.md", "the folder's files");
  assert.deepEqual((await text(".fb-crumb")).slice(-2), ["Documentos", "Proyectos"]);

  await click(".fb-row .fb-name", "plan.md");
  await click(".fb-primary", "Añadir (1)");
  assert.deepEqual(await until(() => island.execute("return window.__picked"), "the picked file"),
    [join(home, "Documentos", "Proyectos", "plan.md")]);
});
