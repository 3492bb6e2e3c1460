// What a user sees while mpv plays: the now-playing pill, a click opening the
// music panel with mpv's title, artist, cover and its colours, the pause
// button pausing mpv, and the lyrics panel's synced lines from a lyrics
// service on 127.0.0.1.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { promisify } from "node:util";
import { createRequire } from "node:module";
import { Island, makeProfile, until } from "./harness.mjs";

// playwright-core lives with the front end's packages.
const { chromium } = createRequire(new URL("../../ui/package.json", import.meta.url))("playwright-core");

const run = promisify(execFile);
let island, profile, mpv, lyrics, pushPort;

// A 16-bit mono tone with RIFF INFO tags (title, artist, album).
function taggedWav(seconds) {
  const rate = 8000;
  const pcm = Buffer.alloc(rate * seconds * 2);
  for (let i = 0; i < rate * seconds; i++) pcm.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "latin1");
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body, body.length % 2 ? Buffer.alloc(1) : Buffer.alloc(0)]);
  };
  const text = (s) => Buffer.concat([Buffer.from(s, "utf8"), Buffer.alloc(1)]);
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);
  fmt.writeUInt16LE(1, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * 2, 8);
  fmt.writeUInt16LE(2, 12);
  fmt.writeUInt16LE(16, 14);
  const info = Buffer.concat([Buffer.from("INFO"), chunk("INAM", text("Tono de prueba")), chunk("IART", text("Artista Ñ")), chunk("IPRD", text("Álbum"))]);
  const body = Buffer.concat([Buffer.from("WAVE"), chunk("fmt ", fmt), chunk("LIST", info), chunk("data", pcm)]);
  return chunk("RIFF", body);
}

before(async () => {
  profile = makeProfile();
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify({ music: { allowOtherPlayers: true } }));

  // Lyrics: the player's service knows nothing, LRCLIB has synced lines.
  lyrics = createServer((req, res) => {
    if (req.url.startsWith("/api/get")) {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ instrumental: false, plainLyrics: "Primera línea\nSegunda línea", syncedLyrics: "[00:00.50] Primera línea\n[00:03.00] Segunda línea" }));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((done) => lyrics.listen(0, "127.0.0.1", done));
  const base = `http://127.0.0.1:${lyrics.address().port}`;
  profile.env.VENNO_LYRICS_URL = base;
  profile.env.VENNO_LRCLIB_URL = base;
  // A port of its own for the player's push endpoint.
  const probe = createServer();
  await new Promise((done) => probe.listen(0, "127.0.0.1", done));
  pushPort = probe.address().port;
  await new Promise((done) => probe.close(done));
  profile.env.VENNO_MUSIC_PUSH_PORT = String(pushPort);

  const folder = join(profile.root, "Música de prueba");
  mkdirSync(folder);
  writeFileSync(join(folder, "tono.wav"), taggedWav(300));
  await run("convert", ["-size", "16x16", "xc:#c8283c", join(folder, "cover.png")]);
  mpv = spawn("mpv", ["--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=pulse", "--loop-file=inf", "--really-quiet", join(folder, "tono.wav")], { env: profile.env, stdio: "ignore" });

  island = await Island.start(profile);
  await until(() => island.execute("return !!document.querySelector('.island')"), "the island to render");
});

after(async () => {
  mpv?.kill();
  await island?.stop();
  lyrics?.close();
});

const text = (selector) => island.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);

test("mpv playing shows the pill; a click opens its card, whose pause button pauses mpv", async () => {
  await until(async () => (await text(".np-title")) === "Tono de prueba", "the now-playing pill", 60000);
  await island.execute("document.querySelector('.island').click()");
  await until(async () => (await text("[data-testid=mp-title]")) === "Tono de prueba", "the music panel");
  assert.equal(await text("[data-testid=mp-artist]"), "Artista Ñ");
  const cover = await island.execute("return document.querySelector('.mp-cover')?.getAttribute('src') ?? ''");
  assert.match(cover, /^data:image\/png;base64,/);
  // The card takes its glow from the cover, not the default colour.
  const glow = await until(async () => {
    const g = await island.execute("return document.querySelector('[data-testid=music-card]').style.getPropertyValue('--np')");
    return g && g !== "rgb(138,180,214)" ? g : null;
  }, "the cover's colours");
  assert.match(glow, /^rgb\(/);

  await island.execute("document.querySelector('button[title=Pausa]').click()");
  await until(async () => {
    const { stdout } = await run("playerctl", ["-p", "mpv", "status"], { env: profile.env }).catch(() => ({ stdout: "" }));
    return stdout.trim() === "Paused";
  }, "mpv paused");
  await until(async () => (await island.execute("return !!document.querySelector('button[title=Reproducir]')")), "the play button");
});

test("the lyrics panel shows the synced lines from the lyrics service", async () => {
  await island.execute("document.querySelector('button[title=\"Mostrar letra\"]')?.click()");
  await until(() => island.execute("return !!document.querySelector('.mp-lyrics')"), "the lyrics view");
  await island.execute("document.querySelector('.mp-lyrics').click()");
  const lines = await until(async () => {
    const got = await island.execute("return [...document.querySelectorAll('.ly-line')].map((e) => e.textContent)");
    return got.length ? got : null;
  }, "the lyrics panel's lines");
  assert.deepEqual(lines, ["Primera línea", "Segunda línea"]);
  assert.equal(await text(".ly-footer"), "Letra: LRCLIB");
});

test("a web page cannot set the now-playing record through the push endpoint; the player can", async () => {
  const target = `http://127.0.0.1:${pushPort}/api/nowplaying`;
  const body = JSON.stringify({ title: "Falsa", playing: true });
  // A page on another loopback port: a no-cors fetch and a form post.
  const page = createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(`<!doctype html><form method="POST" action="${target}" enctype="text/plain">
      <input name='${body.slice(0, -1)},"x":"' value='"}'></form>`);
  });
  await new Promise((done) => page.listen(0, "127.0.0.1", done));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  try {
    const tab = await browser.newPage();
    await tab.goto(`http://127.0.0.1:${page.address().port}/`);
    const sent = await tab.evaluate(
      ([url, json]) => fetch(url, { method: "POST", mode: "no-cors", body: json }).then(() => "sent", (e) => String(e)),
      [target, body],
    );
    assert.equal(sent, "sent");
    await Promise.all([tab.waitForNavigation(), tab.evaluate(() => document.forms[0].submit())]);
    assert.match(await tab.content(), /"error":"no"/);
  } finally {
    await browser.close();
    page.close();
  }
  assert.notEqual((await island.invoke("media_state"))[1].title, "Falsa");

  // The player itself (JSON, no Origin) is heard, on the same port.
  const reply = await fetch(target, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ title: "Del reproductor", playing: true }) });
  assert.equal(reply.status, 200);
  await until(async () => (await island.invoke("media_state"))[1].title === "Del reproductor", "the player's push");
});
