// The clipboard history and the Downloads watcher on the real island: xclip
// copies as another program would, a writer grows a download as Chromium does.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { appendFileSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, makeProfile, movePointer, until, untilRead, x11 } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

let island, profile, downloads;

// xclip leaves a background half holding the selection (and any pipe it was
// given): only its first half is waited for. That half ends before the
// background half has taken the clipboard, so the copy is made once the
// clipboard gives the text back.
async function copyText(text) {
  const file = join(profile.env.HOME, `clip-${Date.now()}-${Math.random().toString(16).slice(2)}.txt`);
  writeFileSync(file, text);
  await new Promise((ok, bad) => {
    const child = spawn("xclip", ["-selection", "clipboard", "-i", file], { env: profile.env, stdio: "ignore" });
    child.once("error", bad);
    child.once("exit", (code) => (code === 0 ? ok() : bad(new Error(`xclip ended with ${code}`))));
  });
  await untilRead(pasted, (now) => now === text, `"${text}" on the clipboard`);
}
const pasted = () => x11(profile, "xclip", "-selection", "clipboard", "-o");
const history = async () => {
  const [ok, items] = await island.invoke("clipboard_list", {});
  return ok ? items.map((item) => item.text) : [];
};
const rowTexts = () =>
  island.execute(`return [...document.querySelectorAll('.clip-row .clip-text')].map((e) => e.textContent)`);
const downloadRows = () =>
  island.execute(`return [...document.querySelectorAll('.dl-row')].map((e) => e.textContent)`);

before(async () => {
  profile = makeProfile();
  downloads = join(profile.env.HOME, "Downloads");
  mkdirSync(downloads, { recursive: true });
  island = await Island.start(profile);
});
after(async () => {
  await island?.stop();
});

test("text copied elsewhere tops the panel; an older item goes back on the clipboard", async () => {
  await copyText("primero desde xclip");
  // X hands out only what the clipboard holds now: a copy replaced before
  // the island asked for it is gone for every program, so the next copy
  // waits until this one is kept.
  await untilRead(history, (texts) => texts.includes("primero desde xclip"), "the first copy kept");
  await copyText("segundo desde xclip");
  await openPanel(island, "clipboard");
  await untilRead(rowTexts, (rows) => rows[0] === "segundo desde xclip", "the newest copy on top");
  await island.execute(
    `[...document.querySelectorAll('.clip-row')].find((r) => r.textContent.includes('primero desde xclip')).click()`,
  );
  await untilRead(pasted, (now) => now === "primero desde xclip", "the older item on the clipboard");
  await untilRead(rowTexts, (rows) => rows[0] === "primero desde xclip", "the copied item back on top");
});

test("the pause switch stops capture", async () => {
  await island.execute(`document.querySelector('.clip-pause').click()`);
  await until(async () => {
    const [ok, settings] = await island.invoke("settings_get", {});
    return ok && settings?.clipboard?.paused === true;
  }, "the pause stored");
  await copyText("copiado en pausa");
  // The island has seen the change once a later call of the page got through.
  await island.invoke("downloads_folder", {});
  await island.execute(`document.querySelector('.clip-pause').click()`);
  await until(async () => {
    const [ok, settings] = await island.invoke("settings_get", {});
    return ok && settings?.clipboard?.paused === false;
  }, "the pause lifted");
  await copyText("copiado tras la pausa");
  await untilRead(rowTexts, (rows) => rows[0] === "copiado tras la pausa", "the next copy captured");
  assert.ok(!(await rowTexts()).includes("copiado en pausa"));
});

test("a download growing as Chromium writes it, then finished and held on the shelf", async () => {
  await island.execute(`document.querySelector('.panel-close')?.click()`);
  await until(async () => !(await island.execute("return !!document.querySelector('.panel-frame')")), "the panel closed");
  // The pointer leaves the island, so it can shrink back to the pill.
  await movePointer(profile, 960, 900);
  const partial = join(downloads, "venno-setup.bin.crdownload");
  writeFileSync(partial, Buffer.alloc(4096));
  await openPanel(island, "downloads");
  await until(async () => (await downloadRows()).some((t) => t.includes("venno-setup.bin") && t.includes("Descargando · 4.0 KB")),
    "the download in progress with its size");
  appendFileSync(partial, Buffer.alloc(4096));
  await until(async () => (await downloadRows()).some((t) => t.includes("Descargando · 8.0 KB")), "the size grown");
  renameSync(partial, join(downloads, "venno-setup.bin"));
  await until(async () => {
    const rows = await downloadRows();
    return rows.some((t) => t.includes("venno-setup.bin") && !t.includes("Descargando")) && !rows.some((t) => t.includes("crdownload"));
  }, "the finished file under its final name");
  await island.execute(
    `[...document.querySelectorAll('.dl-row')].find((r) => r.textContent.includes('venno-setup.bin'))
       .querySelector('button[title="A la bandeja"]').click()`,
  );
  await until(() => island.execute(`return document.body.textContent.includes('En la bandeja')`), "the shelf's message");
  const held = await island.execute(`return localStorage.getItem('venno.shelf')`);
  assert.ok(String(held).includes(join(downloads, "venno-setup.bin")));
});
