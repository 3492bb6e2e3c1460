// Whether the stores' writes hold up the main loop: the longest gap between
// animation frames in the island's page while it makes 500 mixed
// settings_set / kv_set calls (a few each frame, not awaited one by one, as
// the page's storage mirror sends them), against the same page making none
// for as long, in the same run.
//   node bench/main_loop.mjs <island binary>
import { Island, makeProfile } from "../tests/e2e/harness.mjs";

const [islandBinary] = process.argv.slice(2);
const RUNS = Number(process.env.VENNO_BENCH_RUNS ?? 5);
const CALLS = 500;
const PER_FRAME = 4;
const GOAL = 1.2;

// One run in the page: the calls, then as long with none. Answers the
// longest frame gap of each, and how long the calls took.
const pageRun = `
  const host = window.__VENNO_HOST__;
  const [calls, perFrame] = args;
  const base = (await host.invoke("settings_get", {})) || {};
  const filler = "x".repeat(2048);
  const watch = () => {
    let last = null, longest = 0, frames = 0, on = true;
    const tick = () => {
      const now = performance.now();
      if (last !== null) longest = Math.max(longest, now - last);
      last = now;
      frames++;
      if (on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return () => { on = false; return { longest, frames }; };
  };
  const settle = () => new Promise((ok) => setTimeout(ok, 300));

  await settle();
  let stop = watch();
  const started = performance.now();
  const answers = [];
  await new Promise((done) => {
    let i = 0;
    const step = () => {
      for (let k = 0; k < perFrame && i < calls; k++, i++) {
        answers.push(i % 2
          ? host.invoke("kv_set", { key: "venno.bench." + (i % 40), value: filler + i })
          : host.invoke("settings_set", { value: { ...base, benchTick: i } }));
      }
      if (i < calls) requestAnimationFrame(step); else done();
    };
    requestAnimationFrame(step);
  });
  await Promise.all(answers);
  const durationMs = performance.now() - started;
  const busy = stop();

  await settle();
  stop = watch();
  await new Promise((ok) => setTimeout(ok, durationMs));
  const quiet = stop();
  return { durationMs, busy, quiet };`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const island = await Island.start(makeProfile(), { binary: islandBinary });
const runs = [];
try {
  for (let run = 0; run < RUNS; run++) runs.push(await island.run(pageRun, CALLS, PER_FRAME));
} finally {
  await island.stop();
}

const busy = median(runs.map((r) => r.busy.longest));
const quiet = median(runs.map((r) => r.quiet.longest));
const ratio = busy / quiet;
console.log(`main loop during ${CALLS} settings_set/kv_set calls vs none, median of ${RUNS} runs`);
console.log(
  `  ${"longest frame gap".padEnd(34)} ${busy.toFixed(2).padStart(9)} ms vs ${quiet.toFixed(2).padStart(9)} ms` +
    `  ratio ${ratio.toFixed(2)} (goal ≤ ${GOAL})${ratio <= GOAL ? "" : "  OVER"}`,
);
console.log(
  `  calls took ${median(runs.map((r) => r.durationMs)).toFixed(0)} ms; frames ${median(runs.map((r) => r.busy.frames))}` +
    ` with calls, ${median(runs.map((r) => r.quiet.frames))} without`,
);
