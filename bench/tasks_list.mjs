// tasks_list through the bridge of the island, with 5,000 stored tasks,
// against Debian's sqlite3 -json running the same ordered query on the same
// venno.db, in the same run.
//   node bench/tasks_list.mjs <island binary>
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { Island, makeProfile } from "../tests/e2e/harness.mjs";

const [islandBinary] = process.argv.slice(2);
const RUNS = Number(process.env.VENNO_BENCH_RUNS ?? 5);
const CALLS = 20;
const TASKS = 5000;
const GOAL = 2;

// The core's own query, so both sides read and order the same rows.
const QUERY =
  "SELECT id,title,notes,category,priority,due,remind,done,created FROM task " +
  "ORDER BY done ASC, priority DESC, COALESCE(due, 9e15) ASC, id DESC";

function seed(db) {
  const now = Date.now();
  execFileSync("sqlite3", [
    db,
    `CREATE TABLE task (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, notes TEXT NOT NULL DEFAULT '',
       category TEXT NOT NULL DEFAULT '', priority INTEGER NOT NULL DEFAULT 1, due INTEGER, remind INTEGER,
       done INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL, updated INTEGER NOT NULL);
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${TASKS})
     INSERT INTO task (title, notes, category, priority, due, remind, done, created, updated)
       SELECT 'Tarea número ' || i, 'Notas de la tarea ' || i || ' con algo de texto', 'Categoría ' || (i % 7),
              i % 3, CASE WHEN i % 4 = 0 THEN NULL ELSE ${now} + i * 60000 END,
              CASE WHEN i % 5 = 0 THEN ${now} + i * 30000 ELSE NULL END, i % 6 = 0, ${now} - i, ${now} - i
       FROM n;`,
  ]);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function peerPerCall(db) {
  const t0 = performance.now();
  let rows = 0;
  for (let i = 0; i < CALLS; i++) rows = JSON.parse(execFileSync("sqlite3", ["-json", db, QUERY], { maxBuffer: 64 << 20 })).length;
  if (rows !== TASKS) throw new Error(`sqlite3 read ${rows} rows`);
  return (performance.now() - t0) / CALLS;
}

const profile = makeProfile();
mkdirSync(profile.dataDir, { recursive: true });
const db = join(profile.dataDir, "venno.db");
seed(db);

const island = await Island.start(profile, { binary: islandBinary });
const island_ms = [];
const peer_ms = [];
try {
  const count = await island.run("return (await window.__VENNO_HOST__.invoke('tasks_list', {})).length;");
  if (count !== TASKS) throw new Error(`tasks_list answered ${count} tasks`);
  peerPerCall(db); // warm the file cache and the tool alike
  for (let run = 0; run < RUNS; run++) {
    island_ms.push(
      await island.run(`
        const t0 = performance.now();
        for (let i = 0; i < ${CALLS}; i++) await window.__VENNO_HOST__.invoke('tasks_list', {});
        return (performance.now() - t0) / ${CALLS};`),
    );
    peer_ms.push(peerPerCall(db));
  }
} finally {
  await island.stop();
}

const ours = median(island_ms);
const theirs = median(peer_ms);
const ratio = ours / theirs;
console.log(`tasks_list with ${TASKS} tasks vs sqlite3 -json, median of ${RUNS} runs of ${CALLS} calls`);
console.log(
  `  ${"per call".padEnd(34)} ${ours.toFixed(2).padStart(9)} ms vs ${theirs.toFixed(2).padStart(9)} ms` +
    `  ratio ${ratio.toFixed(2)} (goal ≤ ${GOAL})${ratio <= GOAL ? "" : "  OVER"}`,
);
