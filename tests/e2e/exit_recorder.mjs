#!/usr/bin/env node
// Stands in for the island's binary where a test needs to see how the program
// ends (WebKitWebDriver starts and reaps the real one): runs VENNO_REAL_BINARY
// with the same arguments and environment and, once it has ended, writes
// {code, signal, endedAt} to VENNO_EXIT_RECORD (the island's id goes to
// VENNO_EXIT_RECORD.pid first). Signals are passed on. With VENNO_EXIT_STDERR
// set, the island's standard error goes to that file.
import { spawn } from "node:child_process";
import { openSync, writeFileSync } from "node:fs";

const stderr = process.env.VENNO_EXIT_STDERR ? openSync(process.env.VENNO_EXIT_STDERR, "w") : "inherit";
const child = spawn(process.env.VENNO_REAL_BINARY, process.argv.slice(2), { stdio: ["inherit", "inherit", stderr] });
// The island's own id, for tests that signal it directly.
writeFileSync(`${process.env.VENNO_EXIT_RECORD}.pid`, String(child.pid));
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, () => child.kill(signal));
child.on("exit", (code, signal) => {
  writeFileSync(process.env.VENNO_EXIT_RECORD, JSON.stringify({ code, signal, endedAt: Date.now() }));
  process.exit(0);
});
