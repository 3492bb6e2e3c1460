// The island at rest: CPU of the whole program (the island and every process
// it started: WebKit's web and network processes, their sandbox helpers)
// from FROM to TO seconds after start, against the bare WebKitGTK peer in the
// same run. Each program runs alone, started directly (no driver), with a
// private profile; the island once per settings case.
//   node bench/idle.mjs <island binary> <peer binary>
// CPU is counted per thread in nanoseconds where the kernel keeps them (ticks
// of 10 ms otherwise), sampled every second so threads and processes that
// end within the span count up to their last sighting.
// The span is a whole number of WebKit's 30 s memory checks in every web
// process (each reads /proc/self/smaps, the biggest single cost at rest), so
// each program's span holds as many of them as the other's.
// Environment: VENNO_IDLE_FROM (20), VENNO_IDLE_TO (80) seconds,
// VENNO_IDLE_RUNS (1), VENNO_IDLE_CASES (comma-separated case names),
// VENNO_IDLE_DETAIL (1: print every process and thread of every run).
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { makeProfile } from "../tests/e2e/harness.mjs";
import { breakdown, byName, mergeSample, sample, spent } from "./proc.mjs";

const [islandBinary, peerBinary] = process.argv.slice(2);
if (!islandBinary || !peerBinary) {
  console.error("usage: node bench/idle.mjs <island binary> <peer binary>");
  process.exit(2);
}
const FROM = Number(process.env.VENNO_IDLE_FROM ?? 20);
const TO = Number(process.env.VENNO_IDLE_TO ?? 80);
const RUNS = Number(process.env.VENNO_IDLE_RUNS ?? 1);
const DETAIL = process.env.VENNO_IDLE_DETAIL === "1";

const cases = [
  { name: "peer", label: "bare WebKitGTK page", binary: peerBinary },
  { name: "default", label: "island, default settings", settings: {} },
  { name: "ai-off", label: "island, avatar off (ai.enabled false)", settings: { ai: { enabled: false } } },
  { name: "reduced", label: "island, animations reduced", settings: { animations: { level: "reduced" } } },
  { name: "anim-off", label: "island, animations off", settings: { animations: { level: "off" } } },
];
const chosen = process.env.VENNO_IDLE_CASES?.split(",");
const active = cases.filter((c) => c.name === "peer" || !chosen || chosen.includes(c.name));

async function measure(kase) {
  const profile = makeProfile();
  try {
    if (kase.settings) {
      const dir = profile.dataDir;
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, "settings.json"), JSON.stringify(kase.settings));
    }
    const child = spawn(kase.binary ?? islandBinary, [], { env: profile.env, stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    child.stderr.on("data", (d) => (log = (log + d).slice(-4000)));
    const ended = new Promise((ok) => child.once("exit", ok));
    try {
      await delay(FROM * 1000);
      if (child.exitCode !== null) throw new Error(`${kase.name} ended early (${child.exitCode}): ${log}`);
      const before = sample(child.pid);
      let after = before;
      const end = Date.now() + (TO - FROM) * 1000;
      for (let left = end - Date.now(); left > 0; left = end - Date.now()) {
        await delay(Math.min(1000, left));
        after = mergeSample(after, sample(child.pid));
      }
      if (child.exitCode !== null) throw new Error(`${kase.name} ended early (${child.exitCode}): ${log}`);
      const processes = spent(before, after);
      const perProcess = byName(processes);
      const total = [...perProcess.values()].reduce((a, b) => a + b, 0);
      if (after.size < 2) throw new Error(`${kase.name}: no web process started: ${log}`);
      const percent = (seconds) => (seconds / (TO - FROM)) * 100;
      return {
        percent: percent(total),
        processes: Object.fromEntries([...perProcess].map(([name, s]) => [name, percent(s)])),
        detail: breakdown(processes, TO - FROM),
      };
    } finally {
      // The island and the peer end on SIGTERM; their helpers follow them.
      if (child.exitCode === null) child.kill("SIGTERM");
      await Promise.race([ended, delay(10000)]);
      if (child.exitCode === null) child.kill("SIGKILL");
      await delay(500);
    }
  } finally {
    profile.remove();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const results = new Map(active.map((c) => [c.name, []]));
for (let run = 0; run < RUNS; run++) {
  // Alternate the order so drift on the machine hits every case alike.
  const order = run % 2 ? [...active].reverse() : active;
  for (const kase of order) {
    const r = await measure(kase);
    results.get(kase.name).push(r);
    const top = Object.entries(r.processes)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 3)
      .map(([n, p]) => `${n} ${p.toFixed(3)} %`)
      .join(", ");
    console.error(`  run ${run + 1}: ${kase.name.padEnd(8)} ${r.percent.toFixed(3).padStart(7)} % of a core (${top})`);
    if (DETAIL) console.error(r.detail.join("\n"));
  }
}

const at = (name) => median(results.get(name).map((r) => r.percent));
const peer = at("peer");
console.log(`CPU at rest, ${FROM}–${TO} s after start, all processes; median of ${RUNS} run(s)`);
let over = false;
for (const kase of active) {
  const p = at(kase.name);
  let goal = "";
  if (kase.name === "default") {
    goal = `(goal ≤ 1 % of a core)${p <= 1 ? "" : "  OVER"}`;
    over ||= p > 1;
  } else if (kase.name === "ai-off") {
    goal = `(goal ≤ 1.2× the bare page)${p <= 1.2 * peer ? "" : "  OVER"}`;
    over ||= p > 1.2 * peer;
  }
  const ratio = kase.name === "peer" ? "" : `ratio ${(peer > 0 ? p / peer : Infinity).toFixed(2).padStart(7)}`;
  console.log(`  ${kase.label.padEnd(40)} ${p.toFixed(3).padStart(7)} % of a core  ${ratio}  ${goal}`);
}
process.exitCode = over ? 1 : 0;
