// The status panels on the real island with a PulseAudio server of its own:
// the audio panel follows and drives the server, the camera panel shows who
// records, connections reveals the local address, and dictation reports to
// the page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Island, makeDesktopProfile, until, x11 } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

let island, profile, pulse;

const pactl = async (...args) => (await x11(profile, "pactl", ...args)).trim();

before(async () => {
  profile = await makeDesktopProfile();
  const socket = join(profile.root, "pulse", "native");
  mkdirSync(join(profile.root, "pulse"), { recursive: true });
  profile.env.PULSE_SERVER = `unix:${socket}`;
  pulse = spawn("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    "--load=module-null-sink sink_name=venno_a sink_properties=device.description=Salida_A",
    "--load=module-null-sink sink_name=venno_b sink_properties=device.description=Salida_B",
    "--load=module-null-source source_name=venno_mic",
  ], { env: profile.env, stdio: "ignore" });
  await until(() => pactl("info").then(() => true), "PulseAudio");
  await pactl("set-default-sink", "venno_a");
  await pactl("set-sink-volume", "venno_a", "20%");

  mkdirSync(profile.dataDir, { recursive: true });
  // The three panels in the hover bar's first row.
  writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify({ hover: { icons: ["audio", "camera", "connections"] } }));
  island = await Island.start(profile);
});
after(async () => {
  if (island) await island.stop();
  else profile?.remove();
  pulse?.kill("SIGTERM");
});

// Opens the panel from the hover bar and waits for `ready` in it.
async function openFromBar(id, ready) {
  await openPanel(island, id);
  await until(() => island.execute(`return !!document.querySelector(arguments[0])`, ready), `the ${id} panel`);
}

async function closePanel() {
  await island.execute("document.querySelector('.panel-close')?.click()");
}

const exists = (selector) => island.execute("return !!document.querySelector(arguments[0])", selector);

test("the audio panel lists the sinks, moves the volume, follows mute and switches the default", async () => {
  await openFromBar("audio", '[data-device="sink:venno_b"]');
  assert.ok(await exists('[data-device="sink:venno_a"]'));

  await island.execute(`
    const input = document.querySelector('input[aria-label="Volumen"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "0.35");
    input.dispatchEvent(new Event("input", { bubbles: true }));`);
  await until(async () => / 35% /.test(await pactl("get-sink-volume", "venno_a")), "the volume at 35%");

  await pactl("set-sink-mute", "venno_a", "1");
  await until(() => exists('[title="Activar sonido"]'), "the mute button showing muted");
  await pactl("set-sink-mute", "venno_a", "0");
  await until(() => exists('[title="Silenciar"]'), "the mute button showing sound");

  await island.execute(`document.querySelector('[data-device="sink:venno_b"]').click()`);
  await until(async () => (await pactl("get-default-sink")) === "venno_b", "venno_b as the default");
  await until(() => exists('[data-device="sink:venno_b"] .tone-ok'), "the check on venno_b");
  await closePanel();
});

test("the camera panel shows who records from the microphone", async () => {
  await openFromBar("camera", '[data-row="mic"]');
  const micText = () => island.execute(`return document.querySelector('[data-row="mic"]').textContent`);
  await until(async () => (await micText()).includes("Sin usar"), "Sin usar");
  const recorder = spawn("pacat", ["--record", "--device=venno_mic", "/dev/null"], { env: profile.env, stdio: "ignore" });
  try {
    await until(async () => (await micText()).includes("En uso por: pacat"), "En uso por: pacat");
  } finally {
    recorder.kill("SIGTERM");
  }
  await until(async () => (await micText()).includes("Sin usar"), "Sin usar after the recording");
  await closePanel();
});

test("the connections panel reveals the local address", async () => {
  await openFromBar("connections", '[data-row="ip"]');
  const [ok, state] = await island.invoke("network_state");
  assert.ok(ok);
  const value = () => island.execute(`return document.querySelector('[data-row="ip"] .dev-value').textContent`);
  if (!state.localIp) {
    assert.equal(await value(), "—");
  } else {
    assert.equal(await value(), "Mostrar");
    await island.execute(`document.querySelector('[data-row="ip"]').click()`);
    await until(async () => (await value()) === state.localIp, "the address shown");
  }
  await closePanel();
});

test("a dictation in a language without a model reports the error, then its end", async () => {
  await island.execute(`
    window.__voice = [];
    window.__VENNO_HOST__.listen("island://voice", (e) => window.__voice.push(e));`);
  const [ok] = await island.invoke("voice_start", { lang: "es-ES" });
  assert.ok(ok);
  const seen = await until(async () => {
    const events = await island.execute("return window.__voice");
    return events.some((e) => e.kind === "end") ? events : null;
  }, "the dictation's end");
  assert.deepEqual(seen.map((e) => e.kind), ["error", "end"]);
  assert.match(seen[0].error, /^El idioma de dictado no está instalado/);
  assert.equal(seen[0].fix, "speech");
});
