// The monitors in the real program: the panel opened from the "more" grid,
// monitors added through its forms and checked by the core against servers
// on 127.0.0.1, a site going down announced, and checks that go on while a
// full-screen window hides the island.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer as createHttpServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Island, fileContent, makeDesktopProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";
import { islandWindow, windowGeometry } from "./window_island.mjs";

let island, profile, win, web, tcp;
const site = { status: 200, requests: 0 };

const listen = (server) => new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server.address().port)));

before(async () => {
  web = createHttpServer((req, res) => {
    site.requests++;
    res.writeHead(site.status, { "content-type": "text/plain" });
    res.end("ok");
  });
  site.port = await listen(web);
  tcp = createTcpServer((socket) => socket.destroy());
  tcp.port = await listen(tcp);
  profile = await makeDesktopProfile();
  island = await Island.start(profile);
  win = await islandWindow(profile, island);
  await until(() => island.execute("return !!document.querySelector('.island')"), "the island to render");
});
after(async () => {
  if (island) await island.stop();
  else profile?.remove();
  web?.close();
  tcp?.close();
});

// Types into a React-controlled field as a user would.
function fill(selector, value) {
  return island.execute(
    `const el = document.querySelector(arguments[0]);
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));`,
    selector,
    value,
  );
}

const click = (selector) => island.execute("document.querySelector(arguments[0]).click()", selector);

const statusLine = (kind) =>
  island.execute(
    `const card = [...document.querySelectorAll(".mon-card")].find((c) => c.textContent.includes(arguments[0]));
     return card ? card.querySelector(".mon-status").textContent : null;`,
    kind,
  );

test("the panel opens from the more grid and checks a site and a server added through its forms", async () => {
  await openPanel(island, "monitors");
  await until(() => island.execute("return document.querySelector('.panel-title')?.textContent === 'Servidores y webs'"),
    "the monitors panel");

  const url = `http://127.0.0.1:${site.port}/`;
  await fill('input[aria-label="Dirección"]', url);
  await click(".mon-form button[type=submit]");
  const webLine = await until(async () => {
    const line = await statusLine(`127.0.0.1:${site.port}/`);
    return line && line !== "Sin comprobar aún" ? line : null;
  }, "the website's status line");
  assert.match(webLine, /^HTTP 200 · \d+ ms · 100% disp\. · \d\d:\d\d:\d\d$/);

  await until(async () => {
    await click('[role="tab"]:nth-child(2)');
    return island.execute("return !!document.querySelector('input[aria-label=\"IP o dominio\"]')");
  }, "the servers tab");
  await fill('input[aria-label="Nombre"]', "local");
  await fill('input[aria-label="IP o dominio"]', "127.0.0.1");
  await fill('input[aria-label="Puerto"]', String(tcp.port));
  await click(".mon-form button[type=submit]");
  const tcpLine = await until(async () => {
    const line = await statusLine(`127.0.0.1:${tcp.port} · TCP`);
    return line && line !== "Sin comprobar aún" ? line : null;
  }, "the server's status line");
  assert.match(tcpLine, /^\d+ ms · 100% disp\. · \d\d:\d\d:\d\d$/);
});

// A rebuild checks every monitor again 1.5 s later; here by changing the site's interval.
async function rebuildAndWaitForCheck(intervalSec) {
  const before = site.requests;
  await island.execute(
    `window.__VENNO_TEST__.settings.update((s) => ({ ...s, monitors: { ...s.monitors,
       websites: s.monitors.websites.map((w) => ({ ...w, intervalSec: arguments[0] })) } }));`,
    intervalSec,
  );
  await until(async () => site.requests > before, "the site checked again after the rebuild");
}

test("a site answering 503 twice is announced as down and its history is stored", async () => {
  site.status = 503;
  const label = `127.0.0.1:${site.port}/`;
  await rebuildAndWaitForCheck(600);
  await rebuildAndWaitForCheck(1800);
  const notes = await until(async () => {
    const list = JSON.parse((await island.execute("return localStorage.getItem('venno.notifications')")) ?? "[]");
    return list.some((n) => n.body === `${label} está caído`) ? list : null;
  }, "the down notification");
  assert.equal(notes.filter((n) => n.body === `${label} está caído`).length, 1);
  const state = await fileContent(join(profile.dataDir, "state.json"), (doc) => {
    const map = doc["venno.monitors"] && JSON.parse(doc["venno.monitors"]);
    return map && Object.values(map).some((r) => r.status === "offline" && r.last?.httpCode === 503);
  }, "the offline record in state.json");
  assert.ok(state["venno.monitors"]);
});

test("a rebuild while a full-screen window hides the island still reaches the server", async () => {
  const other = spawn("python3", [fileURLToPath(new URL("./fullscreen_window.py", import.meta.url))], {
    env: profile.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    await until(async () => {
      const fg = await island.invoke("foreground_current");
      return fg?.[0] === true && fg[1]?.fullscreen === true;
    }, "the full-screen window in front");
    await until(async () => !(await windowGeometry(profile, win)).viewable, "the island hidden");
    site.status = 200;
    await rebuildAndWaitForCheck(3600);
  } finally {
    other.kill("SIGTERM");
  }
});
