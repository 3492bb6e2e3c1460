// The notes panel of the real island: opened from the hover bar, it sets up
// the default vault on disk, saves a new memory that joins the graph, shows
// it when its node is clicked, moves it to the vault's trash, and hands the
// vault to the desktop's Obsidian handler (a stand-in script).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, fileContent, makeProfile, movePointer, until, x11 } from "./harness.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";

let island, profile, vault, handled;

before(async () => {
  profile = makeProfile();
  vault = join(profile.dataDir, "Vault");
  // The desktop's handler of obsidian: addresses writes down what it was given.
  handled = join(profile.root, "obsidian.log");
  const apps = join(profile.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const script = join(profile.root, "obsidian.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${handled}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(apps, "venno-test-obsidian.desktop"),
    `[Desktop Entry]\nType=Application\nName=Obsidian stand-in\nExec=${script} %u\nMimeType=x-scheme-handler/obsidian;\n`,
  );
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/obsidian=venno-test-obsidian.desktop\n",
  );
  island = await Island.start(profile);
});

after(async () => {
  await island?.stop();
});

const STARTER_FILES = {
  ".obsidian/app.json":
    '{"newFileLocation":"folder","newFileFolderPath":"Memoria IA","attachmentFolderPath":"Adjuntos","alwaysUpdateLinks":true}',
  ".obsidian/appearance.json": '{"theme":"obsidian","accentColor":"#a78bfa","baseFontSize":16}',
  ".obsidian/core-plugins.json":
    '["file-explorer","global-search","switcher","graph","backlink","outgoing-link","tag-pane","page-preview",' +
    '"daily-notes","templates","note-composer","command-palette","editor-status","bookmarks","outline","word-count",' +
    '"file-recovery"]',
  ".obsidian/graph.json":
    '{"showTags":true,"showAttachments":false,"showOrphans":true,"colorGroups":[' +
    '{"query":"path:\\"Memoria IA\\"","color":{"a":1,"rgb":10980346}},' +
    '{"query":"path:\\"Venno Island\\"","color":{"a":1,"rgb":8176895}},' +
    '{"query":"path:Diario","color":{"a":1,"rgb":3462041}}],' +
    '"nodeSizeMultiplier":1.1,"lineSizeMultiplier":1,"centerStrength":0.5,"repelStrength":10,"linkStrength":1,"linkDistance":250}',
  ".obsidian/daily-notes.json": '{"folder":"Diario","format":"YYYY-MM-DD","template":"Plantillas/Diario"}',
  ".obsidian/templates.json": '{"folder":"Plantillas"}',
  "Plantillas/Diario.md": "# {{date}}\n\n## Hoy\n- \n\n## Notas\n",
  "Memoria IA/Memoria IA.md":
    "# Memoria IA\n\nÍndice de lo que Venno AI recuerda. Cada recuerdo es una nota de esta carpeta enlazada con [[enlaces]].\n\n#memoria\n",
};

// The query form Obsidian's addresses take: letters, digits and *-._ as they
// are, every other byte as %XX.
function queryEncode(text) {
  let out = "";
  for (const byte of Buffer.from(text, "utf8")) {
    const c = String.fromCharCode(byte);
    out += /[A-Za-z0-9*\-._]/.test(c) ? c : "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

const text = (selector) => island.execute("return document.querySelector(arguments[0])?.textContent ?? null", selector);
const click = (selector) => island.execute("document.querySelector(arguments[0]).click()", selector);

// Types into a React-controlled field as a user would.
function fill(selector, value) {
  return island.execute(
    `const el = document.querySelector(arguments[0]);
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
  );
}

function sheetButton(name) {
  return island.execute(
    `const b = [...document.querySelectorAll(".mem-sheet button, .rich-confirm button")].find((x) => x.textContent === arguments[0]);
     if (!b) return false;
     b.click();
     return true;`,
    name,
  );
}

test("the vault is made, a memory is saved, shown, trashed, and the vault opens in Obsidian", async () => {
  await openPanel(island, "memory");
  await until(async () => (await text(".panel-title")) === "Memoria IA", "the notes panel");

  for (const [path, bytes] of Object.entries(STARTER_FILES))
    assert.equal(await fileContent(join(vault, path), () => true, path, { json: false }), bytes, path);
  for (const folder of ["Memoria IA", "Diario", "Adjuntos", "Plantillas"]) assert.ok(existsSync(join(vault, folder)), folder);
  // "…" stands in the path's place until the vault's root is known.
  await until(async () => (await text(".mem-path")) === vault, "the vault path");
  await until(async () => (await text(".mem-count")) === "2 neuronas · 1 sinapsis", "the starting notes in the graph");

  await click('[aria-label="Nuevo recuerdo"]');
  await until(() => island.execute("return !!document.querySelector('.mem-sheet input')"), "the new memory form");
  await fill(".mem-sheet input", "Café de la mañana");
  await fill(".mem-sheet textarea", "Solo, **sin azúcar**. Ver [[Memoria IA]].");
  assert.ok(await sheetButton("Guardar"));
  const notePath = join(vault, "Memoria IA", "Café de la mañana.md");
  const saved = await fileContent(notePath, () => true, "the saved memory", { json: false });
  assert.match(saved, /^---\ntipo: recuerdo\ncreado: \d{4}-\d\d-\d\d \d\d:\d\d\nfuente: Venno AI\n---\n# Café de la mañana\n\n/);
  assert.ok(saved.endsWith("Solo, **sin azúcar**. Ver [[Memoria IA]].\n\nRelacionado: [[Memoria IA]]\n#memoria\n"));
  await until(async () => (await text(".mem-count")) === "3 neuronas · 2 sinapsis", "the new node");
  await until(async () => (await text(".mem-sheet strong")) === "sin azúcar", "the saved note in its sheet");

  // Closed, then chosen again by a click on its node, as a hand would.
  assert.ok(await sheetButton("Cerrar"));
  await until(async () => (await text(".mem-sheet")) === null, "the sheet to close");
  const id = "Memoria IA/Café de la mañana.md";
  // About 690 frames: a loaded machine draws far fewer than 60 a second.
  await until(() => island.execute("return window.__VENNO_TEST__.memory.settled()"), "the graph to settle", 240_000);
  const at = await island.execute("return window.__VENNO_TEST__.memory.nodeAt(arguments[0])", id);
  const win = await shownIslandWindow(island);
  const scale = win.w / (await island.execute("return window.innerWidth"));
  await movePointer(profile, Math.round(win.x + at.x * scale), Math.round(win.y + at.y * scale));
  await x11(profile, "xdotool", "click", "1");
  await until(async () => (await text(".mem-sheet-title")) === "Café de la mañana", "the note chosen on the canvas");
  await until(async () => (await text(".mem-sheet strong")) === "sin azúcar", "its text");

  assert.ok(await sheetButton("Borrar (va a .trash del vault)"));
  await until(() => sheetButton("Sí"), "the delete question");
  await fileContent(join(vault, ".trash", "Café de la mañana.md"), (t) => t === saved, "the note in the trash", { json: false });
  assert.equal(existsSync(notePath), false);
  await until(async () => (await text(".mem-count")) === "2 neuronas · 1 sinapsis", "the node gone");

  await click('[aria-label="Abrir en Obsidian"]');
  const log = await fileContent(handled, (t) => t.endsWith("\n"), "the Obsidian handler", { json: false });
  assert.equal(log, `obsidian://open?path=${queryEncode(vault)}\n`);
  assert.equal(readFileSync(handled, "utf8"), log);
});
