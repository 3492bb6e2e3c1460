// The benchmarks' CPU accounting: nanoseconds per thread, ticks where
// threads cannot be read, and whatever came and went between samples.
//   node --test bench/proc.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { setTimeout as delay } from "node:timers/promises";
import { breakdown, mergeSample, sample, spent } from "./proc.mjs";

const MS = 1e6;
const threads = (...list) =>
  new Map(list.map(([tid, name, ns, runs = 0]) => [tid, { name, ns, runs }]));
const proc = (name, ticks, list) => ({
  name,
  ticks,
  threads: list ? threads(...list) : null,
});

test("time spent between two samples, per process and thread", () => {
  const cases = [
    {
      what: "threads in nanoseconds, not the process's ticks",
      before: new Map([
        [
          1,
          proc("core", 100, [
            [1, "core", 10 * MS, 5],
            [2, "worker", 3 * MS, 2],
          ]),
        ],
      ]),
      after: new Map([
        [
          1,
          proc("core", 101, [
            [1, "core", 14 * MS, 9],
            [2, "worker", 3.5 * MS, 3],
          ]),
        ],
      ]),
      want: [
        {
          pid: 1,
          seconds: 0.0045,
          precise: true,
          threads: { core: [0.004, 4], worker: [0.0005, 1] },
        },
      ],
    },
    {
      what: "a process whose threads cannot be read counts in ticks",
      before: new Map([[2, proc("web", 40, null)]]),
      after: new Map([[2, proc("web", 43, null)]]),
      want: [{ pid: 2, seconds: 0.03, precise: false, threads: {} }],
    },
    {
      what: "a process and a thread that appeared in between count from zero",
      before: new Map([[1, proc("core", 0, [[1, "core", 0]])]]),
      after: new Map([
        [
          1,
          proc("core", 0, [
            [1, "core", 0],
            [7, "pool", 2 * MS, 1],
          ]),
        ],
        [3, proc("helper", 0, [[3, "helper", 1 * MS, 2]])],
      ]),
      want: [
        {
          pid: 1,
          seconds: 0.002,
          precise: true,
          threads: { core: [0, 0], pool: [0.002, 1] },
        },
        {
          pid: 3,
          seconds: 0.001,
          precise: true,
          threads: { helper: [0.001, 2] },
        },
      ],
    },
    {
      what: "ticks no seen thread explains, beyond their rounding, are threads that ended unseen",
      before: new Map([[1, proc("core", 100, [[1, "core", 1000 * MS]])]]),
      after: new Map([[1, proc("core", 110, [[1, "core", 1001 * MS]])]]),
      want: [
        {
          pid: 1,
          seconds: 0.1,
          precise: true,
          threads: { core: [0.001, 0], "(ended)": [0.099, 0] },
        },
      ],
    },
    {
      what: "ticks within their rounding of the threads add nothing",
      before: new Map([[1, proc("core", 100, [[1, "core", 1000 * MS]])]]),
      after: new Map([[1, proc("core", 102, [[1, "core", 1001 * MS]])]]),
      want: [
        {
          pid: 1,
          seconds: 0.001,
          precise: true,
          threads: { core: [0.001, 0] },
        },
      ],
    },
  ];
  for (const { what, before, after, want } of cases) {
    const got = spent(before, after).map(
      ({ pid, seconds, precise, threads }) => ({
        pid,
        seconds: Math.round(seconds * 1e9) / 1e9,
        precise,
        threads: Object.fromEntries(
          threads.map((t) => [
            t.name,
            [Math.round(t.seconds * 1e9) / 1e9, t.runs],
          ]),
        ),
      }),
    );
    assert.deepEqual(got, want, what);
  }
});

test("a thread or process that ends between samples counts up to its last sighting", () => {
  const first = new Map([
    [
      1,
      proc("core", 0, [
        [1, "core", 0],
        [5, "short", 0],
      ]),
    ],
  ]);
  const middle = new Map([
    [
      1,
      proc("core", 1, [
        [1, "core", 1 * MS],
        [5, "short", 8 * MS, 3],
      ]),
    ],
    [9, proc("child", 2, [[9, "child", 20 * MS, 4]])],
  ]);
  const last = new Map([[1, proc("core", 1, [[1, "core", 2 * MS]])]]);
  const merged = mergeSample(mergeSample(first, middle), last);
  const got = spent(first, merged).map((p) => [
    p.name,
    Math.round(p.seconds * 1e9) / 1e9,
  ]);
  assert.deepEqual(got, [
    ["core", 0.01],
    ["child", 0.02],
  ]);
});

test("a real process: its threads' nanoseconds agree with its ticks and show in the breakdown", async () => {
  const child = spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" });
  try {
    const before = sample(child.pid);
    assert.ok(before.get(child.pid)?.threads, "schedstat is readable");
    let after = sample(child.pid);
    for (let i = 0; i < 600 && spent(before, after)[0].seconds < 0.2; i++) {
      await delay(50);
      after = sample(child.pid);
    }
    const [p] = spent(before, after);
    assert.ok(p.seconds >= 0.2, `spent ${p.seconds} s`);
    assert.equal(p.precise, true);
    // Ticks beyond the thread's nanoseconds would show as "(ended)".
    assert.deepEqual(
      p.threads.map((t) => t.name),
      ["sh"],
    );
    const ticks =
      (after.get(child.pid).ticks - before.get(child.pid).ticks) / 100;
    assert.ok(
      Math.abs(ticks - p.seconds) < 0.05,
      `ticks ${ticks} s against ${p.seconds} s`,
    );
    const lines = breakdown([p], 1);
    assert.match(
      lines[0],
      new RegExp(`^ +sh \\[${child.pid}\\] +\\d+\\.\\d{3} % +\\d+ runs$`),
    );
    assert.match(lines[1], /^ +sh \(main\) +\d+\.\d{3} % +\d+ runs$/);
  } finally {
    child.kill("SIGKILL");
  }
});
