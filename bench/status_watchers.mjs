// The status watchers at work and at rest, as ratios against peers measured
// in the same run:
// - CPU of every process of the island (its watchers connected to the
//   PulseAudio server, the system bus and the kernel) over a minute at rest,
//   against the bare WebKitGTK page; goal ≤ 1.2×. The page's own animations
//   are off in both, so what differs is the watchers.
// - From running `pactl set-sink-volume` to "audio://volume" in the page,
//   against the same change reaching `pactl subscribe`; goal ≤ 1.5×.
//   node bench/status_watchers.mjs <island binary> <peer binary>
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as delay } from "node:timers/promises";
import { Island, makeProfile, until } from "../tests/e2e/harness.mjs";
import { processTree } from "./proc.mjs";

const [islandBinary, peerBinary] = process.argv.slice(2);
if (!islandBinary || !peerBinary) {
  console.error("usage: node bench/status_watchers.mjs <island binary> <peer binary>");
  process.exit(2);
}
const SECONDS = Number(process.env.VENNO_STATUS_SECONDS ?? 60);
const CHANGES = Number(process.env.VENNO_STATUS_CHANGES ?? 20);
const SETTLE = 20; // seconds after start before measuring
const TICKS = 100;
const quiet = { ai: { enabled: false }, animations: { level: "off" } };

function ticksOf(root) {
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

// CPU ticks of the watcher threads themselves, inside the island's process.
function watcherTicks(pid) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      if (!/^venno-(audio|network|privacy)/.test(name)) continue;
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

function withSettings(profile) {
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify(quiet));
  return profile;
}

async function idleCpu(binary) {
  const profile = withSettings(makeProfile());
  const child = spawn(binary, [], { env: profile.env, stdio: "ignore" });
  const ended = new Promise((ok) => child.once("exit", ok));
  try {
    await delay(SETTLE * 1000);
    if (child.exitCode !== null) throw new Error(`${binary} ended early`);
    const before = ticksOf(child.pid);
    const watchersBefore = watcherTicks(child.pid);
    await delay(SECONDS * 1000);
    const percent = (ticks) => (ticks / TICKS / SECONDS) * 100;
    return { all: percent(ticksOf(child.pid) - before), watchers: percent(watcherTicks(child.pid) - watchersBefore) };
  } finally {
    if (child.exitCode === null) child.kill("SIGTERM");
    await Promise.race([ended, delay(10000)]);
    profile.remove();
  }
}

const run = (args) =>
  new Promise((ok, bad) => {
    const p = spawn("pactl", args, { stdio: "ignore" });
    p.once("exit", (code) => (code === 0 ? ok() : bad(new Error(`pactl ${args.join(" ")}: ${code}`))));
  });

async function volumeLatency() {
  const island = await Island.start(withSettings(makeProfile()));
  const subscribe = spawn("pactl", ["subscribe"], { stdio: ["ignore", "pipe", "ignore"] });
  const lines = createInterface({ input: subscribe.stdout });
  let waiting = null;
  lines.on("line", (line) => {
    if (waiting && /'change' on sink #/.test(line)) {
      waiting(Date.now());
      waiting = null;
    }
  });
  try {
    await until(() => island.execute("return !!document.querySelector('.island')"), "the island");
    await island.execute(`
      window.__volumeAt = [];
      window.__VENNO_HOST__.listen("audio://volume", () => window.__volumeAt.push(Date.now()));`);
    const ratios = [];
    for (let i = 0; i < CHANGES; i++) {
      const seen = await island.execute("return window.__volumeAt.length");
      const bySubscribe = new Promise((ok) => (waiting = ok));
      const start = Date.now();
      await run(["set-sink-volume", "@DEFAULT_SINK@", `${30 + (i % 2) * 20}%`]);
      const subscribeAt = await bySubscribe;
      const pageAt = await until(
        () => island.execute("return window.__volumeAt.length > arguments[0] && window.__volumeAt.at(-1)", seen),
        "audio://volume in the page",
      );
      ratios.push((pageAt - start) / Math.max(1, subscribeAt - start));
    }
    return ratios.sort((a, b) => a - b)[Math.floor(ratios.length / 2)];
  } finally {
    subscribe.kill("SIGTERM");
    await island.stop();
  }
}

const peer = (await idleCpu(peerBinary)).all;
const { all: island, watchers } = await idleCpu(islandBinary);
const cpuRatio = island / Math.max(peer, 0.01);
const volumeRatio = await volumeLatency();
console.log(`CPU at rest over ${SECONDS} s: island ${island.toFixed(2)} %, bare page ${peer.toFixed(2)} % of a core`);
console.log(`  ratio ${cpuRatio.toFixed(2)} (goal ≤ 1.2×)${cpuRatio <= 1.2 ? "" : "  OVER"}; ` +
  `the watcher threads themselves ${watchers.toFixed(3)} %`);
console.log(`Volume change to the page against pactl subscribe: median ratio ${volumeRatio.toFixed(2)} (goal ≤ 1.5×)` +
  (volumeRatio <= 1.5 ? "" : "  OVER"));
process.exitCode = cpuRatio <= 1.2 && volumeRatio <= 1.5 ? 0 : 1;
