// Phone transfer end to end: the island's panel starts a session with a file
// dropped on the island, its QR code reads back as the shown link, and Chromium as an
// iPhone (on 127.0.0.1, the link's port and token) downloads the file and
// sends two files and a text, which land in ~/Descargas/Venno Transfer; a
// file too big for the session is refused with its message in WebKit and
// Chromium alike; and an upload cut short by killing the program leaves
// nothing a person would take for the file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createConnection } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Island, makeProfile, movePointer, until } from "./harness.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";
import { dragOnto, islandBox, watchCursor, xdotool } from "./drops.mjs";

// playwright-core lives with the front end's packages.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");
const run = promisify(execFile);
const MiB = 1024 * 1024;
// WebKitGTK's own small browser, which WebKitWebDriver drives as it does the island.
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const IPHONE =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1";

let island, folder, browser, downloads;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-transfer-"));
  const profile = makeProfile();
  // A Spanish desktop: the Downloads folder is ~/Descargas.
  downloads = join(profile.env.HOME, "Descargas");
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n');
  island = await Island.start(profile);
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"] });
});
after(async () => {
  if (island) await xdotool(island, "mouseup", 1).catch(() => {});
  await browser?.close();
  await island?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const panelText = () => island.execute(`return document.querySelector(".panel-frame")?.textContent ?? ""`);
const press = (label) =>
  island.execute(
    `const b = [...document.querySelectorAll(".panel-frame button")].find((b) => b.textContent.includes(arguments[0]));
     if (b) b.click();
     return !!b;`,
    label,
  );

test("a phone fetches and sends files and a text through the transfer panel", async () => {
  const sharedText = "contenido compartido ñ\n".repeat(5000);
  const shared = join(folder, "compartido ñ.txt");
  writeFileSync(shared, sharedText);

  // The panel opens from the hover bar.
  await openPanel(island, "transfer");
  await until(async () => (await panelText()).includes("Crear QR"), "the idle transfer view");
  assert.equal(await island.execute(`return document.querySelector(".panel-title")?.textContent`), "Venno Transfer");
  await island.execute(`document.querySelector(".panel-close").click()`);
  await movePointer(island.profile, 10, 1000);

  // A file dropped on the island is held, and handed to the panel, where it
  // waits for the session.
  const window = await shownIslandWindow(island);
  await watchCursor(island);
  const box = await islandBox(island, window, "idle");
  const report = await dragOnto(island, window, box, box.left + (box.right - box.left) / 4, (box.top + box.bottom) / 2, [shared]);
  assert.match(report, /^accepted=1 finished=1 /);
  await islandBox(island, window, "held");
  await island.execute(`document.querySelector('.held-button[title^="Enviar al iPhone"]').click()`);
  await until(async () => (await panelText()).includes("1 archivo(s) listos"), "the dropped file to wait");

  assert.ok(await press("Crear QR"));
  const shown = await until(
    () => island.execute(`const img = document.querySelector("img.xfer-qr");
      const url = document.querySelector(".xfer-url")?.textContent;
      return img && url && { src: img.getAttribute("src"), url };`),
    "the QR code and link",
  );
  // The QR reads back as the link shown beside it.
  const svg = decodeURIComponent(shown.src.slice(shown.src.indexOf(",") + 1));
  writeFileSync(join(folder, "qr.svg"), svg);
  await run("rsvg-convert", ["-w", "600", "-o", join(folder, "qr.png"), join(folder, "qr.svg")]);
  const { stdout } = await run("zbarimg", ["--raw", "-q", join(folder, "qr.png")]);
  assert.equal(stdout, shown.url + "\n");

  // The phone reaches this machine on 127.0.0.1 with the link's port and token.
  const link = new URL(shown.url);
  const phoneUrl = `http://127.0.0.1:${link.port}${link.pathname}`;
  const context = await browser.newContext({ userAgent: IPHONE, acceptDownloads: true, viewport: { width: 390, height: 844 } });
  try {
    const phone = await context.newPage();
    await phone.goto(phoneUrl);
    await phone.getByText("compartido ñ.txt").waitFor();
    const [download] = await Promise.all([phone.waitForEvent("download"), phone.getByText("Descargar").click()]);
    assert.equal(download.suggestedFilename(), "compartido ñ.txt");
    assert.equal(readFileSync(await download.path(), "utf8"), sharedText);

    await phone.locator("#chooser").setInputFiles([
      { name: "foto.jpg", mimeType: "image/jpeg", buffer: Buffer.alloc(70000, 7) },
      { name: "nota <1>.txt", mimeType: "text/plain", buffer: Buffer.from("desde el móvil") },
    ]);
    await until(() => phone.locator("#chooser").inputValue().then((v) => v === ""), "both uploads to end");
    await phone.fill("#text", "https://ejemplo.es/enlace");
    await phone.click("#send");
    await until(() => phone.locator("#text").inputValue().then((v) => v === ""), "the text to be sent");

    await until(async () => {
      const text = await panelText();
      return text.includes("iPhone conectado (127.0.0.1)") && text.includes("Recibido del móvil (3)");
    }, "the panel to show the phone and what it sent");
    const saved = join(downloads, "Venno Transfer");
    assert.deepEqual(readdirSync(saved).sort(), ["foto.jpg", "nota _1_.txt"]);
    assert.equal(readFileSync(join(saved, "nota _1_.txt"), "utf8"), "desde el móvil");
    assert.deepEqual(readFileSync(join(saved, "foto.jpg")), Buffer.alloc(70000, 7));

    assert.ok(await press("Terminar sesión"));
    await until(async () => (await panelText()).includes("Crear QR"), "the idle view after the end");
    await until(
      () => phone.locator("#status").innerText().then((t) => t === "Sesión finalizada"),
      "the phone to see the end",
    );
  } finally {
    await context.close();
  }
});

// A browser sends a file whole, without asking first whether it is welcome:
// the server answers 413 before the body has come, and the phone must read
// that answer, not a broken connection. In both engines a phone may run:
// WebKit (Debian's WebKitGTK browser, driven as the island is) and Chromium.
test("a file over the session's limit is refused on the phone with the size message, every time", async () => {
  const tries = 6;
  const refused = "Archivo demasiado grande (máx. 1 MB)";
  const [ok, state] = await island.invoke("transfer_start", { paths: [], texts: [], maxMb: 1 });
  assert.ok(ok, String(state));
  const link = new URL(state.url);
  const phoneUrl = `http://127.0.0.1:${link.port}${link.pathname}`;
  const big = join(folder, "grande.bin");
  writeFileSync(big, Buffer.alloc(20 * MiB, 3));
  // Each try clears the toast first, so each answer is read on its own.
  const clearToast = `document.getElementById("toast").textContent = ""`;
  let webkit, context;
  try {
    webkit = await Island.start(makeProfile(), { binary: MINIBROWSER, url: "about:blank", ready: "true" });
    await webkit.goto(phoneUrl);
    await until(
      () => webkit.execute(`return document.getElementById("status").textContent.startsWith("Caduca en")`),
      "the session's page in WebKit",
    );
    const inWebKit = [];
    for (let i = 0; i < tries; i++) {
      await webkit.execute(clearToast);
      await webkit.chooseFiles("#chooser", big);
      const answer = () => webkit.execute(`return document.getElementById("toast").textContent`);
      inWebKit.push(await until(answer, "WebKit's answer to the upload", 120000));
      await until(() => webkit.execute(`return document.getElementById("chooser").value === ""`), "the upload to end");
    }
    assert.deepEqual(inWebKit, Array(tries).fill(refused), "WebKit");

    context = await browser.newContext({ userAgent: IPHONE, viewport: { width: 390, height: 844 } });
    const phone = await context.newPage();
    await phone.goto(phoneUrl);
    await until(() => phone.locator("#status").innerText().then((t) => t.startsWith("Caduca en")), "the session's page");
    const inChromium = [];
    for (let i = 0; i < tries; i++) {
      await phone.evaluate(clearToast);
      await phone.locator("#chooser").setInputFiles(big);
      inChromium.push(await until(() => phone.locator("#toast").textContent(), "Chromium's answer to the upload", 120000));
      await until(() => phone.locator("#chooser").inputValue().then((v) => v === ""), "the upload to end");
    }
    assert.deepEqual(inChromium, Array(tries).fill(refused), "Chromium");
    const [, after] = await island.invoke("transfer_state", {});
    assert.deepEqual(after.received, []);
  } finally {
    await context?.close();
    await webkit?.stop();
    await island.invoke("transfer_stop", {});
  }
});

test("an upload cut by killing the program never shows under the phone's name, and the next session clears it", async () => {
  const profile = makeProfile();
  const downloads = join(profile.env.HOME, "Descargas");
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n');
  const saved = join(downloads, "Venno Transfer");
  const removeProfile = profile.remove;
  profile.remove = () => {};
  let first, second, phone;
  try {
    first = await Island.start(profile);
    const [ok, state] = await first.invoke("transfer_start", { paths: [], texts: [] });
    assert.ok(ok, String(state));
    const link = new URL(state.url);

    // A phone sends 1 MiB of a 4 MiB video and is still sending when the program dies.
    phone = createConnection({ host: "127.0.0.1", port: Number(link.port) });
    phone.on("error", () => {});
    await new Promise((ok) => phone.once("connect", ok));
    phone.write(
      `POST ${link.pathname}/upload?name=vacaciones.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length: ${4 * MiB}\r\n\r\n`,
    );
    phone.write(Buffer.alloc(MiB, 7));
    const partial = () => {
      try {
        return readdirSync(saved).filter((name) => statSync(join(saved, name)).size === MiB);
      } catch {
        return [];
      }
    };
    await until(async () => partial().length === 1, "1 MiB of the upload on disk");
    const pid = first.pid();
    assert.ok(pid);
    process.kill(pid, "SIGKILL");
    await until(async () => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z "), "the program to die");
    phone.destroy();
    const left = readdirSync(saved);
    assert.ok(!left.includes("vacaciones.mp4"), `a truncated file under the phone's name: ${left}`);
    assert.equal(left.length, 1);
    assert.match(left[0], /^\.venno-upload-[0-9a-f]{32}\.part$/);
    await first.stop();
    first = undefined;

    // The next run's first session clears what the killed one left.
    second = await Island.start(profile);
    const [started] = await second.invoke("transfer_start", { paths: [], texts: [] });
    assert.ok(started);
    assert.deepEqual(readdirSync(saved), []);
    await second.invoke("transfer_stop", {});
  } finally {
    phone?.destroy();
    await first?.stop();
    await second?.stop();
    removeProfile();
  }
});
