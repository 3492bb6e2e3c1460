// The chat and translator panels on the real island: a local stand-in of
// Ollama's chat endpoint and of MyMemory, the real pointer, keyboard and an
// XDND drop, and a reply's picture in the viewer over the whole page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Island, fileContent, inputShape, makeDesktopProfile, movePointer, until, x11 } from "./harness.mjs";
import { openPanel, shownIslandWindow } from "./panels.mjs";
import { dragOnto, islandBox, watchCursor } from "./drops.mjs";

const PERSONA = "Eres Venno AI, el asistente de Venno Island (Venno Studio).";
const REPLY = "Hola, soy **Venno**.\n\n```js\nconst saludo = 'hola';\n```\n\nListo.";
// The answer to "una imagen": a picture of one pixel.
const PICTURE_REPLY =
  "Mira:\n\n![punto](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==)";

let island, profile, folder, ollama, mymemory;
const chats = [];
const translations = [];

function listen(server) {
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server.address().port)));
}

function readBody(req) {
  return new Promise((ok) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => ok(body));
  });
}

async function type(text) {
  const line = text.endsWith("\n") ? text.slice(0, -1) : text;
  if (line) await x11(profile, "xdotool", "type", "--delay", "20", line);
  if (line !== text) await x11(profile, "xdotool", "key", "Return");
}
const key = (name) => x11(profile, "xdotool", "key", name);

async function keyboardOn(selector) {
  await until(() => island.execute(`return document.activeElement?.matches(arguments[0]) ?? false`, selector),
    `the focus in ${selector}`);
  const win = await shownIslandWindow(island);
  await until(async () => (await x11(profile, "xdotool", "getwindowfocus")).trim() === win.id,
    "the keyboard on the island's window");
}

const lastReply = (selector) =>
  island.execute(`return document.querySelector('.chat-msg.assistant.last ' + arguments[0])?.textContent ?? null`, selector);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "venno-chat-"));
  ollama = createServer(async (req, res) => {
    const body = await readBody(req);
    if (req.method !== "POST" || req.url !== "/api/chat") {
      res.writeHead(404).end();
      return;
    }
    const chat = JSON.parse(body);
    chats.push(chat);
    const content = chat.messages.at(-1).content === "una imagen" ? PICTURE_REPLY : REPLY;
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ model: "llama-test", message: { role: "assistant", content }, done: true }));
  });
  mymemory = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const q = url.searchParams.get("q") ?? "";
    translations.push({ path: url.pathname, q, pair: url.searchParams.get("langpair") });
    res.writeHead(200, { "content-type": "application/json" });
    res.end(
      JSON.stringify(
        q.includes("falla")
          ? { responseStatus: 403, responseDetails: "LÍMITE DIARIO SUPERADO" }
          : { responseStatus: 200, responseData: { translatedText: "good morning", detectedLanguage: "fr-FR" } },
      ),
    );
  });
  const [ollamaPort, mymemoryPort] = await Promise.all([listen(ollama), listen(mymemory)]);
  profile = await makeDesktopProfile();
  profile.env.VENNO_MYMEMORY_URL = `http://127.0.0.1:${mymemoryPort}`;
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(
    join(profile.dataDir, "settings.json"),
    JSON.stringify({ ai: { provider: "ollama", baseUrl: `http://127.0.0.1:${ollamaPort}`, model: "llama-test" } }),
  );
  island = await Island.start(profile);
});

after(async () => {
  await island?.stop();
  ollama?.close();
  mymemory?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("the hover bar opens the chat; a message reaches Ollama and its reply types out", async () => {
  await openPanel(island, "ai");
  await keyboardOn(".chat-input");
  await type("hola venno\n");
  await until(async () => chats.length === 1, "the request at the fake Ollama");
  const [request] = chats;
  assert.equal(request.model, "llama-test");
  assert.equal(request.messages[0].role, "system");
  assert.ok(request.messages[0].content.startsWith(PERSONA), "the system prompt starts with the persona");
  assert.ok(request.messages[0].content.includes("## Configuración actual del usuario"));
  assert.deepEqual(request.messages.at(-1), { role: "user", content: "hola venno" });

  await until(async () => (await lastReply("strong")) === "Venno", "the bold word of the reply");
  await until(() => island.execute(`return !document.querySelector('.chat-typing')`), "the reply typed out");
  await until(async () => (await lastReply(".hljs-keyword")) === "const", "the highlighted code");
  const state = join(profile.dataDir, "state.json");
  const stored = await fileContent(
    state,
    (d) => typeof d["venno.ai.history"] === "string" && JSON.parse(d["venno.ai.history"]).length === 2,
    "the conversation in state.json",
  );
  assert.deepEqual(JSON.parse(stored["venno.ai.history"])[0], { role: "user", content: "hola venno" });
});

test("the microphone shows the core's answer for Spanish and listening ends", async () => {
  await island.execute(`document.querySelector('.chat-mic').click()`);
  const message = await until(
    () => island.execute(`return document.querySelector('.chat-voice-message')?.textContent ?? null`),
    "the dictation's answer",
  );
  assert.match(message, /^El idioma de dictado no está instalado/);
  await until(
    () => island.execute(`return document.querySelector('.chat-mic')?.getAttribute('aria-label') === 'Dictar por voz'`),
    "listening to end",
  );
  assert.equal(chats.length, 1, "nothing was sent");
});

test("a text file dropped on the right half opens the chat and is sent at once", async () => {
  await key("Escape");
  const path = join(folder, "informe.txt");
  writeFileSync(path, "Contenido único del informe 4242\n");
  const window = await shownIslandWindow(island);
  await movePointer(profile, window.x + 10, window.y + 600);
  const box = await islandBox(island, window, "idle");
  await watchCursor(island);
  const report = await dragOnto(
    island,
    window,
    box,
    box.right - (box.right - box.left) / 4,
    (box.top + box.bottom) / 2,
    [path],
  );
  assert.match(report, /^accepted=1 finished=1 /);
  await until(async () => chats.length === 2, "the files' request at the fake Ollama");
  const sent = chats[1].messages.at(-1);
  assert.equal(sent.role, "user");
  assert.ok(sent.content.includes("Contenido único del informe 4242"), "the file's text is in the message");
  assert.ok(sent.content.endsWith("Analiza estos archivos: dime qué son, resume su contenido y lo más importante."));
  const files = await until(
    () => island.execute(`return [...document.querySelectorAll('.chat-files')].at(-1)?.textContent ?? null`),
    "the files above the message",
  );
  assert.equal(files, "📎 informe.txt");
});

test("the translator from the extra grid translates through MyMemory and shows its error", async () => {
  await key("Escape");
  await openPanel(island, "translator");
  await keyboardOn(".tr-text");
  // With an AI provider set the panel starts on it; the free service is the other choice.
  assert.equal(await island.execute(`return document.querySelector('.tr-provider').value`), "ai");
  await island.execute(`const choice = document.querySelector('.tr-provider');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(choice, 'mymemory');
    choice.dispatchEvent(new Event('change', { bubbles: true }));`);
  assert.match(await island.execute(`return document.querySelector('.tr-foot').textContent`), /api\.mymemory\.translated\.net/);
  await island.execute(`document.querySelector('.tr-text').focus()`);
  await type("bonjour");
  await key("ctrl+Return");
  await until(
    () => island.execute(`return document.querySelector('.tr-translation')?.textContent === 'good morning'`),
    "the translation",
  );
  assert.deepEqual(translations.at(-1), { path: "/get", q: "bonjour", pair: "Autodetect|en" });
  assert.match(await island.execute(`return document.querySelector('.tr-result').textContent`), /Detectado: Francés/);
  await key("ctrl+a");
  await type("esto falla");
  await key("ctrl+Return");
  const error = await until(
    () => island.execute(`return document.querySelector('.tr-error')?.textContent ?? null`),
    "the service's error",
  );
  assert.equal(error, "MyMemory: LÍMITE DIARIO SUPERADO");
  assert.equal(await island.execute(`return document.querySelector('.tr-translation').textContent`), "good morning");
});

test("the picture viewer over the whole page takes the real pointer's clicks beyond the panel", async () => {
  await key("Escape");
  await openPanel(island, "ai");
  await keyboardOn(".chat-input");
  const asked = chats.length;
  await type("una imagen\n");
  await until(async () => chats.length === asked + 1, "the request at the fake Ollama");
  await until(
    () =>
      island.execute(`const img = document.querySelector('.chat-msg.assistant.last .rich-image:not(.loading) img');
        if (!img) return false;
        img.click();
        return !!document.querySelector('.rich-viewer');`),
    "the picture open in the viewer",
  );
  const win = await shownIslandWindow(island);
  const { close, panel, pageWidth } = await island.execute(`
    const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
    const close = [...document.querySelectorAll('.rich-viewer button')].find((b) => b.textContent === 'Cerrar');
    return { close: box(close), panel: box(document.querySelector('.island')), pageWidth: innerWidth };`);
  // "Cerrar" lies beyond the panel's box, where the window would let clicks through.
  assert.ok(close.left > panel.right, `"Cerrar" at ${JSON.stringify(close)} beside the panel at ${JSON.stringify(panel)}`);
  const scale = win.w / pageWidth;
  const x = Math.round(((close.left + close.right) / 2) * scale);
  const y = Math.round(((close.top + close.bottom) / 2) * scale);
  await movePointer(profile, win.x + x, win.y + y);
  await until(async () => {
    const shape = await inputShape(profile, win.id);
    return shape.some(([left, top, w, h]) => x >= left && x < left + w && y >= top && y < top + h);
  }, "the window to take the pointer on the viewer's buttons");
  await x11(profile, "xdotool", "click", "1");
  await until(() => island.execute("return !document.querySelector('.rich-viewer')"), "the viewer closed");
  assert.equal(await island.execute("return !!document.querySelector('.chat-input')"), true, "the chat panel stays open");
});
