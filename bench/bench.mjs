// Start-up, memory and bridge round trip of the island against the bare
// WebKitGTK peer, both driven through WebKitWebDriver in the same run.
//   node bench/bench.mjs <island binary> <peer binary>
import { readFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { Island, makeProfile, until } from "../tests/e2e/harness.mjs";
import { pidOf, processTree } from "./proc.mjs";

const [islandBinary, peerBinary] = process.argv.slice(2);
const RUNS = Number(process.env.VENNO_BENCH_RUNS ?? 5);
const CALLS = 300;

const programs = {
  island: { binary: islandBinary, call: "window.__VENNO_HOST__.invoke('settings_get', {})" },
  peer: {
    binary: peerBinary,
    url: "http://peer.invalid/",
    ready: "typeof window.roundTrip === 'function'",
    call: "window.roundTrip()",
  },
};

function residentBytes(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const line = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
      if (line) total += Number(line[1]) * 1024;
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

async function measure(name) {
  const program = programs[name];
  const island = await Island.start(makeProfile(), program);
  try {
    // Start: from asking for the program to the first frame that shows its
    // page. WebKitGTK reports no paint timing entries, so each page marks the
    // first animation frame after its content is in (frames are produced
    // only for a visible page, so a window that starts hidden counts too).
    const paintedAt = await until(
      () =>
        island.execute(`
          const frame = performance.getEntriesByName("venno:first-frame")[0];
          return frame ? performance.timeOrigin + frame.startTime : null;`),
      "the first frame",
    );
    const startMs = paintedAt - island.startedAt;

    await delay(1000); // let the web processes settle before reading memory
    const pid = name === "island" ? island.pid() : pidOf(program.binary, island.profile.env.HOME);
    const memory = residentBytes(processTree(pid));

    const perCallMs = await island.run(`
      for (let i = 0; i < 20; i++) await ${program.call};
      const t0 = performance.now();
      for (let i = 0; i < ${CALLS}; i++) await ${program.call};
      return (performance.now() - t0) / ${CALLS};`);
    return { startMs, memory, perCallMs };
  } finally {
    await island.stop();
  }
}


const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const results = { island: [], peer: [] };
for (let run = 0; run < RUNS; run++) {
  // Alternate so drift on the machine hits both alike.
  for (const name of run % 2 ? ["peer", "island"] : ["island", "peer"]) results[name].push(await measure(name));
}

const summary = {};
for (const name of ["island", "peer"]) {
  summary[name] = {
    startMs: median(results[name].map((r) => r.startMs)),
    memoryMiB: median(results[name].map((r) => r.memory)) / 2 ** 20,
    roundTripMs: median(results[name].map((r) => r.perCallMs)),
  };
}
const rows = [
  ["start to first paint", "startMs", 1.15, "ms"],
  ["resident memory, all processes", "memoryMiB", 1.3, "MiB"],
  ["bridge round trip (settings_get)", "roundTripMs", 2.0, "ms"],
];
console.log(`island vs bare WebKitGTK peer, median of ${RUNS} runs`);
for (const [label, key, goal, unit] of rows) {
  const ratio = summary.island[key] / summary.peer[key];
  console.log(
    `  ${label.padEnd(34)} ${summary.island[key].toFixed(2).padStart(9)} ${unit} vs ${summary.peer[key]
      .toFixed(2)
      .padStart(9)} ${unit}  ratio ${ratio.toFixed(2)} (goal ≤ ${goal})${ratio <= goal ? "" : "  OVER"}`,
  );
}
