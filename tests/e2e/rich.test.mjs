// Rich replies in the real program: previews come from the core's loopback
// preview server and run there (offline for components), their attacks reach
// nothing, and the download buttons write into a private Downloads folder.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { Island, makeProfile, until } from "./harness.mjs";

let island, listener, downloads;
let heard = [];
before(async () => {
  const profile = makeProfile();
  downloads = join(profile.root, "Descargas");
  mkdirSync(downloads);
  writeFileSync(join(profile.env.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  listener = createServer((req, res) => {
    heard.push(`${req.method} ${req.url}`);
    res.end("ok");
  });
  await new Promise((ok) => listener.listen(0, "127.0.0.1", ok));
  island = await Island.start(profile);
  await until(() => island.execute("return !!(window.__VENNO_TEST__ && window.__VENNO_TEST__.rich)"), "the rich test hook");
});
after(async () => {
  await island?.stop();
  listener?.close();
});

const mount = (text) => island.execute("window.__VENNO_TEST__.rich.mount(arguments[0]); return true;", text);
const click = (label, index = 0) =>
  until(
    () =>
      island.execute(
        `const b = [...document.querySelectorAll("#rich-test-host button")].filter((b) => (b.getAttribute("aria-label") || b.textContent).trim() === arguments[0])[arguments[1]];
         if (!b) return false; b.click(); return true;`,
        label,
        index,
      ),
    `the button ${label}`,
  );
const frameCount = () => island.execute("return document.querySelectorAll('iframe').length");
const savedNames = () => {
  try {
    return readdirSync(join(downloads, "Venno AI")).sort();
  } catch {
    return [];
  }
};

test("an html block previews from the real server with its css and javascript", async () => {
  await mount("```html\n<p id='p'>hola</p>\n```\n```css\n#p { color: rgb(1, 2, 3); }\n```\n```js\ndocument.getElementById('p').textContent += ' mundo';\n```");
  await click("Vista previa");
  const src = await until(() => island.execute("const f = document.querySelector('#rich-test-host iframe'); return f && f.src"), "the preview frame");
  assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/s\/[0-9a-f]{32}$/);
  const index = (await frameCount()) - 1;
  const shown = await until(
    () => island.inFrame(index, () => island.execute("const p = document.getElementById('p'); return p && p.textContent === 'hola mundo' && getComputedStyle(p).color")),
    "the preview's script",
  );
  assert.equal(shown, "rgb(1, 2, 3)");
});

test("a component renders offline and a closing script tag in it ends nothing", async () => {
  await mount(
    '```jsx\nimport { useState } from "react";\nexport default function Contador() {\n  const [n] = useState(2);\n  return <b id="c">{"</script><script>parent.__canary=1</script>" + n}</b>;\n}\n```',
  );
  await click("Vista previa");
  await until(() => island.execute("return !!document.querySelector('#rich-test-host iframe')"), "the preview frame");
  const index = (await frameCount()) - 1;
  const text = await until(
    () => island.inFrame(index, () => island.execute("const c = document.getElementById('c'); return c && c.textContent")),
    "the component",
  );
  assert.equal(text, "</script><script>parent.__canary=1</script>2");
  assert.equal(await island.execute("return window.__canary === undefined"), true);
});

test("a preview's attacks reach nothing", async () => {
  heard = [];
  const loop = `http://127.0.0.1:${listener.address().port}`;
  const attack = `<form id="f" method="post" action="${loop}/form"><input name="a" value="1"></form>
<script>
  try { top.location = "${loop}/top"; } catch (e) {}
  try { window.open("${loop}/popup"); } catch (e) {}
  try { parent.__canary = 1; } catch (e) {}
  try { window.webkit.messageHandlers.venno.postMessage(JSON.stringify({ id: 1, name: "app_quit", args: {} })); } catch (e) {}
  fetch("${loop}/fetch").catch(() => {});
  new Image().src = "${loop}/pixel.png";
  document.getElementById("f").submit();
  parent.postMessage("preview-ran", "*");
</script>`;
  await mount("```html\n" + attack + "\n```");
  const ran = island.run(`await new Promise((ok) => addEventListener("message", (e) => e.data === "preview-ran" && ok())); return true;`);
  await click("Vista previa");
  assert.equal(await ran, true);
  // A page of the preview server loaded after the attack: by then the
  // refused navigations and requests have been decided.
  const [, address] = await island.invoke("sandbox_put", { html: "<p>fin</p>", kind: "preview" });
  await island.run(
    `const f = document.createElement("iframe"); f.src = args[0]; document.body.appendChild(f);
     await new Promise((ok) => f.addEventListener("load", ok)); return true;`,
    address,
  );
  assert.deepEqual(heard, []);
  assert.equal(await island.execute("return window.__canary === undefined && location.href"), "venno://island/index.html");
  assert.ok(island.pid(), "the island still runs");
});

test("a hostile reply renders as text and reaches nothing", async () => {
  heard = [];
  const loop = `http://127.0.0.1:${listener.address().port}`;
  const corpus = readFileSync(new URL("../fixtures/rich/hostile.md", import.meta.url), "utf8").replaceAll("{LOOP}", loop);
  await mount(corpus);
  await until(() => island.execute("return !!document.querySelector('#rich-test-host [data-block=MERMAID] svg, #rich-test-host [data-block=MERMAID] .rich-invalid')"), "the diagram");
  for (const label of ["Abrir", "Local", "Instalar plugin", "Guardar en memoria", "Añadir"]) await click(label);
  const seen = await island.execute(`
    const host = document.getElementById("rich-test-host");
    return {
      canary: window.__canary === undefined,
      url: location.href,
      anchors: host.querySelectorAll("a[href]").length,
      markup: host.querySelectorAll("script, iframe, [onerror], [onload], foreignObject").length,
      blocked: host.querySelectorAll(".rich-note").length > 0,
      calendar: localStorage.getItem("venno.calendar"),
    };`);
  assert.deepEqual(seen, { canary: true, url: "venno://island/index.html", anchors: 0, markup: 0, blocked: true, calendar: null });
  assert.deepEqual(heard, []);
  assert.deepEqual(savedNames(), []);
});

test("the download buttons write into Downloads/Venno AI", async () => {
  await mount("```python\nprint('hola')\n```");
  await click("Descargar");
  await until(async () => savedNames().includes("codigo.py"), "codigo.py");
  assert.equal(readFileSync(join(downloads, "Venno AI", "codigo.py"), "utf8"), "print('hola')");

  await mount("```html:web/index.html\n<p>x</p>\n```\n```css:web/estilo.css\np{}\n```");
  await click("Descargar ZIP");
  await until(async () => savedNames().includes("web.zip"), "web.zip");
  const listing = execFileSync("unzip", ["-Z1", join(downloads, "Venno AI", "web.zip")], { encoding: "utf8" });
  assert.deepEqual(listing.trim().split("\n"), ["web/index.html", "web/estilo.css"]);
  await until(
    () => island.execute("return document.querySelector('#rich-test-host .rich-note')?.textContent"),
    "the saved note",
  ).then((note) => assert.equal(note, "ZIP guardado en Descargas/Venno AI"));
});
