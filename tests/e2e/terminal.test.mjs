// The terminal panel on the real island: typed into with xdotool, running
// through the core's shell job.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Island, makeDesktopProfile, until, x11 } from "./harness.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";

let island, folder, frameUrl;
const transcript = () => island.execute(`return document.querySelector('.term-transcript')?.textContent ?? ''`);
const fieldValue = () => island.execute(`return document.querySelector('.term-input-row input')?.value ?? null`);
// A trailing line feed is pressed as Return (xdotool types it as Linefeed).
async function type(text) {
  const line = text.endsWith("\n") ? text.slice(0, -1) : text;
  if (line) await x11(island.profile, "xdotool", "type", "--delay", "20", line);
  if (line !== text) await x11(island.profile, "xdotool", "key", "Return");
}
const key = (name) => x11(island.profile, "xdotool", "key", name);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-tty-"));
  // A page of the loopback preview server (the only loopback pages frames
  // may show) that forges a terminal command through the handler.
  const framePage = `<!doctype html><script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.venno;
      if (h) h.postMessage(JSON.stringify({ id: 1, name: "terminal_run",
        args: { shell: "cmd", command: "touch ${join(folder, "forged")}", confirmed: true } }));
      parent.postMessage({ forged: !!h }, "*");
    </script>`;
  // A desktop with a window manager, which hands the keyboard to the island
  // when a panel asks for it.
  island = await Island.start(await makeDesktopProfile());
  const [stored, address] = await island.invoke("sandbox_put", { html: framePage, kind: "preview" });
  if (!stored) throw new Error(address);
  frameUrl = address;
  await openPanel(island, "terminal");
  await until(() => island.execute(`return document.activeElement?.matches('.term-input-row input') ?? false`),
    "the terminal's field with the focus");
  const win = await shownIslandWindow(island);
  await until(async () => (await x11(island.profile, "xdotool", "getwindowfocus")).trim() === win.id,
    "the keyboard on the island's window");
});
after(async () => {
  await island?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("runs a line and shows its output under the core's folder", async () => {
  await type("echo hola\n");
  await until(async () => (await transcript()).includes("› echo hola") && (await transcript()).includes("hola"),
    "the line and its output in the transcript");
});

test("changes folder, completes a file there with Tab, and removes it after confirmation", async () => {
  writeFileSync(join(folder, "zqfile.txt"), "x");
  await type(`cd ${folder}\n`);
  await until(async () => (await transcript()).includes(`› cd ${folder}`), "the folder change");
  await type("cat zq");
  await key("Tab");
  await until(async () => (await fieldValue()) === "cat zqfile.txt", "the file name completed");
  await key("ctrl+a");
  await key("BackSpace");
  await type("rm zqfile.txt\n");
  await until(() => island.execute(`return document.body.textContent.includes('Comando potencialmente destructivo')`),
    "the confirmation card");
  assert.ok(existsSync(join(folder, "zqfile.txt")), "nothing ran before the confirmation");
  await island.execute(`[...document.querySelectorAll('.term-confirm button')].find((b) => b.textContent === 'Ejecutar').click()`);
  await until(async () => !existsSync(join(folder, "zqfile.txt")), "the file removed");
});

test("Ctrl+C ends a running command with code 137", async () => {
  await until(() => island.execute(`return !document.querySelector('.term-running')`), "nothing running");
  await type("sleep 30\n");
  await until(() => island.execute(`return !!document.querySelector('.term-running')`), "the command running");
  await key("ctrl+c");
  await until(async () => (await transcript()).includes("código 137"), "the code of the killed shell");
});

test("a forged terminal_run from a 127.0.0.1 frame creates nothing", async () => {
  const forged = await island.run(
    `const report = await new Promise((resolve) => {
       addEventListener("message", (e) => { if (e.data && "forged" in e.data) resolve(e.data.forged); });
       const frame = document.createElement("iframe");
       frame.src = args[0];
       document.body.appendChild(frame);
     });
     // Calls reach the core in order: once this answers, the frame's was seen.
     await window.__VENNO_HOST__.invoke("terminal_cwd", {});
     return report;`,
    frameUrl,
  );
  assert.equal(forged, true, "the frame reached the handler");
  // A command that would have run has had time to: this one ran after it.
  const [ok] = await island.invoke("terminal_run", { shell: "cmd", command: "true", confirmed: false });
  assert.equal(ok, true);
  assert.equal(existsSync(join(folder, "forged")), false);
});
