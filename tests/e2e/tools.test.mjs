// The compressor and the recorder on the real island: files dropped on the
// open compressor become a ZIP and an optimised PNG with their size cards;
// the recorder names the folder it records into; a screen recording runs
// under the pill and stops into an H.264 file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Island, movePointer, until } from "./harness.mjs";
import { dragOnto, islandBox, watchCursor } from "./drops.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";

const run = promisify(execFile);

let island, folder;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-tools-"));
  island = await Island.start();
});
after(async () => {
  await run("xdotool", ["mouseup", "1"]).catch(() => {});
  await island?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Presses the button whose text is `text` inside the open panel.
const press = (text) =>
  until(
    () =>
      island.execute(
        `const b = [...document.querySelectorAll(".panel-frame button")].find((b) => b.textContent.trim() === arguments[0]);
         if (!b || b.disabled) return false;
         b.click();
         return true;`,
        text,
      ),
    `the button "${text}"`,
  );

// The text of the first element matching `selector` once `accept` takes it.
const textOf = (selector, accept, what) =>
  until(
    async () => {
      const text = await island.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);
      return text !== null && accept(text) && text;
    },
    what,
    120000,
  );

// Closes the open panel and moves the pointer off the island, so it rests.
const closePanel = async () => {
  await island.execute(`document.querySelector(".panel-close")?.click()`);
  await until(() => island.execute(`return document.querySelector(".panel-frame") === null`), "the panel to close");
  await movePointer(island.profile, 20, 900);
};

test("the compressor takes dropped files, zips them and optimises a PNG", async () => {
  const notes = join(folder, "notas.txt");
  writeFileSync(notes, "Venno Island comprime este texto. ".repeat(2000));
  const picture = join(folder, "foto.png");
  await run("convert", ["-size", "640x480", "gradient:blue-yellow", picture]);

  await openPanel(island, "compressor");
  await textOf(".panel-title", (t) => t === "Venno Compressor", "the compressor panel");
  const window = await shownIslandWindow(island);
  // An open panel does not ask for the pointer; the drag below waits on it.
  await island.invoke("island_track_cursor", { enabled: true });
  await watchCursor(island);
  const box = await islandBox(island, window, "panel");
  const report = await dragOnto(island, window, box, (box.left + box.right) / 2, (box.top + box.bottom) / 2, [notes, picture]);
  assert.match(report, /^accepted=1 finished=1 /);
  await textOf(".comp-drop .secondary", (t) => t === "2 elemento(s)", "both files in the list");
  await island.invoke("island_track_cursor", { enabled: false });

  await press("Crear ZIP");
  const zipCard = await textOf(".comp-result", (t) => t.includes("→"), "the ZIP's size card");
  assert.match(zipCard, /^Venno comprimido\.zip.*→.*−\d+%/);
  await run("unzip", ["-t", join(folder, "Venno comprimido.zip")]);

  // Only the picture, optimised for the web.
  await island.execute(`document.querySelector('.comp-path button[aria-label="Quitar"]').click()`);
  await textOf(".comp-drop .secondary", (t) => t === "1 elemento(s)", "the picture alone in the list");
  await press("B · Optimizar imagen/vídeo");
  await press("Web Ligero");
  await press("Optimizar");
  const pngCard = await textOf(".comp-result", (t) => t.includes("→"), "the PNG's size card");
  assert.match(pngCard, /^foto_venno\.png.* → /);
  assert.ok(readdirSync(folder).includes("foto_venno.png"));
  await closePanel();
});

test("the recorder names the videos folder its recordings go to, as xdg-user-dirs names it", async () => {
  const dirs = join(island.profile.env.XDG_CONFIG_HOME, "user-dirs.dirs");
  const cases = [
    ["no user-dirs.dirs", null, "Videos/Venno Recorder"],
    ["a Spanish user-dirs.dirs", 'XDG_VIDEOS_DIR="$HOME/Vídeos"\n', "Vídeos/Venno Recorder"],
  ];
  try {
    for (const [what, written, shown] of cases) {
      rmSync(dirs, { force: true });
      if (written) writeFileSync(dirs, written);
      await openPanel(island, "recorder");
      const text = await textOf(".recp-folder-name", (t) => t !== "", "the recordings folder's name");
      assert.equal(text, shown, what);
      await closePanel();
    }
  } finally {
    rmSync(dirs, { force: true });
  }
});

test("the recorder records the screen under the pill and stops into an H.264 file", async () => {
  await openPanel(island, "recorder");
  await textOf(".panel-title", (t) => t === "Venno Recorder", "the recorder panel");
  // What the start button shows and what the core announces, in the order
  // they happen: FFmpeg takes a moment to begin, and the button says so.
  await island.execute(`window.__recOrder = [];
    window.__VENNO_HOST__.listen("recorder://state", (s) => window.__recOrder.push("event " + s.status));
    const button = document.querySelector(".recp-start");
    new MutationObserver(() => {
      const shown = button.textContent.trim();
      if (window.__recOrder.at(-1) !== shown) window.__recOrder.push(shown);
    }).observe(button, { subtree: true, childList: true, characterData: true });`);
  await press("Empezar a grabar");
  await textOf(".recp-status", (t) => t.startsWith("Grabando · "), "the recording layout");
  assert.deepEqual(await island.execute("return window.__recOrder"), ["Iniciando la grabación…", "event recording"]);

  // Closed, the island shows the recording in its pill; a click there reopens the panel.
  await closePanel();
  await textOf(".rec-pill .rec-label", (t) => t === "Grabando", "the recording pill");
  await island.execute(`document.querySelector(".rec-pill").click()`);
  await textOf(".recp-status", (t) => t.startsWith("Grabando · "), "the recording layout again");

  await press("Detener");
  const card = await textOf(".recp-last", (t) => t.startsWith("✓ "), "the finished recording");
  assert.match(card, /^✓ Grabación \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp4$/);
  const videos = join(island.profile.env.HOME, "Videos", "Venno Recorder");
  const file = join(videos, card.slice(2));
  const { stdout } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
    "stream=codec_name:format=duration", "-of", "default=nw=1", file]);
  assert.match(stdout, /codec_name=h264/);
  const duration = Number(/duration=([\d.]+)/.exec(stdout)?.[1]);
  assert.ok(duration > 0, stdout);
});
