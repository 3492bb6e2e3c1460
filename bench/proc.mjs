// Process facts from /proc shared by the benchmarks.
import { readdirSync, readFileSync } from "node:fs";

/** The pid and every descendant of it, read from /proc. */
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

/** USER_HZ: /proc stat times are in 1/100 s on Linux. */
export const TICKS = 100;

const statFields = (stat) => stat.slice(stat.lastIndexOf(")") + 2).split(" ");
const statName = (stat) => stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));

/** utime + stime (all threads, live and ended) of one process, in ticks, with its name. */
export function cpuOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = statFields(stat);
    return { name: statName(stat), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

/** Each live thread of a process: its name, nanoseconds on a CPU and how many
 *  times it was put on one (first and third fields of schedstat), by tid; null
 *  when the kernel keeps no such figures. */
export function threadsOf(pid) {
  let tids;
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return null;
  }
  const threads = new Map();
  for (const tid of tids) {
    try {
      const [ns, , runs] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").trim().split(" ").map(Number);
      const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trimEnd();
      if (!Number.isFinite(ns)) return null;
      threads.set(Number(tid), { name, ns, runs: runs || 0 });
    } catch (e) {
      if (e.code === "ENOENT" || e.code === "ESRCH") continue; // ended meanwhile
      return null;
    }
  }
  return threads;
}

/** CPU of a process and all its descendants, by pid: ticks of each process
 *  and, where the kernel has them, nanoseconds of each thread. */
export function sample(root) {
  const byPid = new Map();
  for (const pid of processTree(root)) {
    const cpu = cpuOf(pid);
    if (cpu) byPid.set(pid, { ...cpu, threads: threadsOf(pid) });
  }
  return byPid;
}

/** Folds a newer sample into `last`, keeping what ended meanwhile at its
 *  last sighting, so a thread or process that comes and goes between the
 *  first and the final sample still counts up to then. */
export function mergeSample(last, next) {
  const merged = new Map(last);
  for (const [pid, now] of next) {
    const was = merged.get(pid);
    if (!was?.threads || !now.threads) {
      merged.set(pid, now);
      continue;
    }
    const threads = new Map(was.threads);
    for (const [tid, t] of now.threads) threads.set(tid, t);
    merged.set(pid, { ...now, threads });
  }
  return merged;
}

/** The ticks of /proc/<pid>/stat are utime and stime, each rounded down. */
const TICK_SLACK_S = 2 / TICKS;

/** CPU spent between two samples, per process, in seconds, with each thread's
 *  share and run count. Threads are measured in nanoseconds; a process whose
 *  threads cannot be read falls back to ticks, and ticks that no seen thread
 *  explains (threads that lived only between samples) are added as "(ended)".
 *  Anything that appeared in between counts from zero. */
export function spent(before, after) {
  const processes = [];
  for (const [pid, now] of after) {
    const was = before.get(pid);
    const fromTicks = (now.ticks - (was?.ticks ?? 0)) / TICKS;
    if (!now.threads || (was && !was.threads)) {
      processes.push({ pid, name: now.name, seconds: fromTicks, precise: false, threads: [] });
      continue;
    }
    const threads = [];
    for (const [tid, t] of now.threads) {
      const from = was?.threads.get(tid) ?? { ns: 0, runs: 0 };
      threads.push({ tid, name: t.name, seconds: (t.ns - from.ns) / 1e9, runs: t.runs - from.runs });
    }
    const seen = threads.reduce((a, t) => a + t.seconds, 0);
    if (fromTicks - seen > TICK_SLACK_S) threads.push({ tid: 0, name: "(ended)", seconds: fromTicks - seen, runs: 0 });
    const seconds = threads.reduce((a, t) => a + t.seconds, 0);
    processes.push({ pid, name: now.name, seconds, precise: true, threads });
  }
  return processes;
}

/** The seconds of `spent`'s processes summed by name. */
export function byName(processes) {
  const perName = new Map();
  for (const { name, seconds } of processes) perName.set(name, (perName.get(name) ?? 0) + seconds);
  return perName;
}

/** Seconds spent between two samples, summed by process name. */
export const spentByName = (before, after) => byName(spent(before, after));

/** Lines telling where the time went: each process, then its threads grouped
 *  by name, busiest first, as % of a core over `span` seconds, with the times
 *  they were put on a CPU (each is a wake-up or a return after preemption). */
export function breakdown(processes, span, indent = "    ") {
  const percent = (s) => `${((s / span) * 100).toFixed(3).padStart(7)} %`;
  const lines = [];
  for (const p of [...processes].sort((a, b) => b.seconds - a.seconds)) {
    const runs = p.threads.reduce((a, t) => a + t.runs, 0);
    const wakes = p.precise ? `  ${String(runs).padStart(6)} runs` : "  (ticks only)";
    lines.push(`${indent}${`${p.name} [${p.pid}]`.padEnd(34)} ${percent(p.seconds)}${wakes}`);
    const byName = new Map();
    for (const t of p.threads) {
      // The first thread is the one that runs main(), usually the event loop.
      const name = t.tid === p.pid ? `${t.name} (main)` : t.name;
      const g = byName.get(name) ?? { name, seconds: 0, runs: 0, count: 0 };
      g.seconds += t.seconds;
      g.runs += t.runs;
      g.count += 1;
      byName.set(name, g);
    }
    for (const g of [...byName.values()].sort((a, b) => b.seconds - a.seconds || b.runs - a.runs)) {
      if (g.seconds === 0 && g.runs === 0) continue;
      const label = g.count > 1 ? `${g.name} ×${g.count}` : g.name;
      lines.push(`${indent}  ${label.padEnd(32)} ${percent(g.seconds)}  ${String(g.runs).padStart(6)} runs`);
    }
  }
  return lines;
}

/** The process running `binary` with the profile's HOME. */
export function pidOf(binary, home) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0] !== binary) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) return Number(entry);
    } catch {
      // not ours
    }
  }
  throw new Error(`no process for ${binary}`);
}
