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

/** utime + stime (all threads, live and ended) of one process, in ticks, with its name. */
export function cpuOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { name, ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

/** CPU ticks of a process and all its descendants, by pid. */
export function sample(root) {
  const byPid = new Map();
  for (const pid of processTree(root)) {
    const cpu = cpuOf(pid);
    if (cpu) byPid.set(pid, cpu);
  }
  return byPid;
}

/** Ticks spent between two samples, summed by process name; a process that
 *  appeared in between counts from zero. */
export function spentByName(before, after) {
  const perProcess = new Map();
  for (const [pid, { name, ticks }] of after) {
    const spent = ticks - (before.get(pid)?.ticks ?? 0);
    perProcess.set(name, (perProcess.get(name) ?? 0) + spent);
  }
  return perProcess;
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
