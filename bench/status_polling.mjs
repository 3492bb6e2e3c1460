// The island polling its statistics: the system panel open (system_stats and
// app_process_stats every 2 s) and gamer mode on (system_stats and
// gamer_stats every second, the sampler pinging a listener on 127.0.0.1),
// against the bare WebKitGTK peer in the same run. CPU of each program's
// whole process tree over the same span; goal ≤ 3× the peer.
//   node bench/status_polling.mjs <island binary> <peer binary>
// Environment: VENNO_POLL_SECONDS (60).
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { Island, makeProfile, until } from "../tests/e2e/harness.mjs";
import { openPanel } from "../tests/e2e/panels.mjs";
import { pidOf, sample, spentByName } from "./proc.mjs";

const [islandBinary, peerBinary] = process.argv.slice(2);
if (!islandBinary || !peerBinary) {
  console.error("usage: node bench/status_polling.mjs <island binary> <peer binary>");
  process.exit(2);
}
const SECONDS = Number(process.env.VENNO_POLL_SECONDS ?? 60);
const GOAL = 3;

// The ping target: accepts and closes, so every ping tick connects.
const target = createServer((socket) => socket.destroy());
await new Promise((ok) => target.listen(0, "127.0.0.1", ok));
const pingTarget = `127.0.0.1:${target.address().port}`;

async function cpuOver(pid) {
  const before = sample(pid);
  await delay(SECONDS * 1000);
  const spent = spentByName(before, sample(pid));
  const total = [...spent.values()].reduce((a, b) => a + b, 0);
  return { percent: (total / SECONDS) * 100, spent };
}

async function island() {
  const profile = makeProfile();
  profile.env.VENNO_PING_TARGET = pingTarget;
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify({ gamer: { enabled: true } }));
  const running = await Island.start(profile, { binary: islandBinary });
  try {
    await openPanel(running, "system");
    const title = () => running.execute(`return document.querySelector(".panel-title")?.textContent`);
    await until(async () => (await title()) === "Sistema", "the system panel");
    const result = await cpuOver(running.pid());
    // Both pollers were at work all along.
    const [ok, gamer] = await running.invoke("gamer_stats", {});
    const open = await title();
    // The panel shows the processor figure it was handed.
    const cpu = await running.execute(`return document.querySelector(".gauge-card .status-value")?.textContent`);
    if (!ok || gamer.pingMs === null || open !== "Sistema" || !/^\d+%$/.test(cpu ?? ""))
      throw new Error(`the island was not polling: gamer_stats ${JSON.stringify(gamer)}, panel ${open}, CPU ${cpu}`);
    return result;
  } finally {
    await running.stop();
  }
}

async function peer() {
  const profile = makeProfile();
  const running = await Island.start(profile, {
    binary: peerBinary,
    url: "http://peer.invalid/",
    ready: "typeof window.roundTrip === 'function'",
  });
  try {
    return await cpuOver(pidOf(peerBinary, profile.env.HOME));
  } finally {
    await running.stop();
  }
}

try {
  const p = await peer();
  const i = await island();
  const ratio = p.percent > 0 ? i.percent / p.percent : Infinity;
  const top = (r) =>
    [...r.spent].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([n, t]) => `${n} ${((t / SECONDS) * 100).toFixed(2)} %`).join(", ");
  console.log(`CPU while polling statistics, ${SECONDS} s, all processes`);
  console.log(`  bare WebKitGTK page                      ${p.percent.toFixed(2).padStart(7)} % of a core  (${top(p)})`);
  console.log(`  island, system panel open, gamer mode on ${i.percent.toFixed(2).padStart(7)} % of a core  (${top(i)})`);
  console.log(`  ratio ${ratio.toFixed(2)}  (goal ≤ ${GOAL}×)${ratio <= GOAL ? "" : "  OVER"}`);
  process.exitCode = ratio <= GOAL ? 0 : 1;
} finally {
  target.close();
}
