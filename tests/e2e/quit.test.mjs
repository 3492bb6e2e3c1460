// Quitting: app_quit's flush event reaches the page's listener, the command
// answers, and the program ends with code 0 no sooner than 450 ms later; a
// desktop's SIGTERM quits the same way, finishes a running recording and ends
// a running terminal command or archive before leaving the normal way; a
// SIGHUP ignored at start (nohup) stays ignored; and children never outlive
// the island, even one killed outright.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { zipLargeFile } from "./archives.mjs";
import { Island, binary, fileContent, makeProfile, until } from "./harness.mjs";

let island;
after(async () => {
  await island?.stop();
});

// Starts the island through exit_recorder.mjs, which records how it ended
// (exit.json) and its standard error (stderr.txt). `real` is what it runs.
async function startRecorded(profile, real = binary) {
  const record = join(profile.root, "exit.json");
  const stderr = join(profile.root, "stderr.txt");
  Object.assign(profile.env, { VENNO_REAL_BINARY: real, VENNO_EXIT_RECORD: record, VENNO_EXIT_STDERR: stderr });
  const recorder = join(dirname(fileURLToPath(import.meta.url)), "exit_recorder.mjs");
  island = await Island.start(profile, { binary: recorder });
  const pid = Number(readFileSync(`${record}.pid`, "utf8"));
  return { record, stderr, pid };
}

test("app_quit sends island://flush, answers null and ends the program with code 0 after the delay", async () => {
  const profile = makeProfile();
  const { record } = await startRecorded(profile);

  const seen = await island.run(`
    const host = window.__VENNO_HOST__;
    const heard = [];
    const flushed = new Promise((resolve) => host.listen("island://flush", (payload) => { heard.push(payload); resolve(); }));
    const unlisten = host.listen("island://flush", () => heard.push("removed listener ran"));
    unlisten();
    const askedAt = Date.now();
    const answer = await host.invoke("app_quit", {});
    await flushed;
    return { answer, heard, askedAt };`);
  assert.deepEqual({ answer: seen.answer, heard: seen.heard }, { answer: null, heard: [null] });

  const ended = await fileContent(record, () => true, "the program to end");
  assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null });
  // A lower bound only: the page asked before the core started its timer, and
  // the record is written after the process is gone.
  const waited = ended.endedAt - seen.askedAt;
  assert.ok(waited >= 445, `the program ended ${waited} ms after app_quit, before the 450 ms the page gets to save`);
});

// FFmpeg processes recording into `folder`, found by their command lines.
function recorders(folder) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      const state = readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1]?.[0];
      if (state !== "Z" && cmdline[0].endsWith("ffmpeg") && cmdline.some((a) => a.includes(folder))) found.push(Number(entry));
    } catch {
      // gone or not readable
    }
  }
  return found;
}

// Starts a screen recording into the profile and waits until FFmpeg has
// opened the screen and made its segment (a loaded machine may take seconds
// to start it); from then on it has frames, and quitting writes them out.
async function startRecording(profile) {
  const segments = join(profile.env.XDG_CACHE_HOME, "es.venno.island", "recorder");
  const videos = join(profile.root, "videos");
  mkdirSync(videos);
  const [ok, state] = await island.invoke("recorder_start", {
    options: { target: "screen", fps: 10, quality: "low", format: "mp4", outDir: videos },
  });
  assert.ok(ok, `recorder_start: ${JSON.stringify(state)}`);
  const grown = () => {
    for (const folder of existsSync(segments) ? readdirSync(segments) : []) {
      const file = join(segments, folder, "seg0.mkv");
      if (existsSync(file)) return true;
    }
    return false;
  };
  await until(async () => grown(), "FFmpeg to begin its segment", 120000);
  assert.ok(recorders(segments).length > 0, "no FFmpeg is recording");
  return { segments, videos };
}

function probeDuration(file) {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], {
    encoding: "utf8",
  });
  return Number(out.trim());
}

test("SIGTERM during a recording quits as Salir does: the video is finished and playable, and nothing is left running", async () => {
  await island?.stop();
  const profile = makeProfile();
  const { record, pid } = await startRecorded(profile);
  const { segments, videos } = await startRecording(profile);

  const sentAt = Date.now();
  process.kill(pid, "SIGTERM");
  const ended = await fileContent(record, () => true, "the program to end");
  assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null });
  console.log(`the island ended ${ended.endedAt - sentAt} ms after SIGTERM`);

  const files = readdirSync(videos);
  assert.equal(files.length, 1, `videos: ${files}`);
  assert.match(files[0], /^Grabación .*\.mp4$/);
  assert.ok(probeDuration(join(videos, files[0])) > 0, "the video has no duration");
  await until(async () => recorders(segments).length === 0, "FFmpeg to end", 60000);
});

// The process group of the shell running `marker` in its command line, once
// there is one.
function shellGroup(marker) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(marker)) continue;
      // The fields after the command's name: state, parent, group.
      return Number(readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[2]);
    } catch {
      // gone or not readable
    }
  }
  return undefined;
}

function groupAlive(group) {
  try {
    process.kill(-group, 0);
    return true;
  } catch (e) {
    return e.code === "EPERM";
  }
}

const kStuckExit = "una tarea no terminó";

test("SIGTERM while a terminal command runs ends the command and leaves the normal way", async () => {
  await island?.stop();
  const profile = makeProfile();
  const { record, stderr, pid } = await startRecorded(profile);
  const marker = `venno-e2e-sleeper-${process.pid}-${Date.now()}`;
  // Not awaited: it answers only when the command ends.
  await island.execute(
    `window.__VENNO_HOST__.invoke("terminal_run", { shell: "cmd", command: arguments[0], confirmed: true }).catch(() => {});`,
    `sleep 300 && echo ${marker}`,
  );
  const group = await until(async () => shellGroup(marker), "the terminal command to start", 60000);

  process.kill(pid, "SIGTERM");
  const ended = await fileContent(record, () => true, "the program to end");
  assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null });
  // The way out ended the command itself, so nothing was left running and
  // the services were taken down: no leaving past a stuck task.
  const told = readFileSync(stderr, "utf8");
  assert.ok(!told.includes(kStuckExit), `the island left past a stuck task:\n${told}`);
  await until(async () => !groupAlive(group), "the terminal command to be gone", 60000);
});

test("SIGTERM while one large file is being zipped ends the archive and leaves the normal way", async () => {
  await island?.stop();
  const profile = makeProfile();
  const { record, stderr, pid } = await startRecorded(profile);
  const packs = join(profile.root, "packs");
  mkdirSync(packs);
  // The entry takes far longer than the way out waits for work to end.
  const progress = await zipLargeFile(island, packs);
  assert.equal(progress.name, "hueco.bin");

  process.kill(pid, "SIGTERM");
  const ended = await fileContent(record, () => true, "the program to end");
  assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null });
  const told = readFileSync(stderr, "utf8");
  assert.ok(!told.includes(kStuckExit), `the island left past a stuck task:\n${told}`);
  // Neither the archive nor what it grew in stays.
  assert.deepEqual(readdirSync(packs), ["hueco.bin"]);
});

test("a SIGHUP ignored at start stays ignored, as under nohup; SIGTERM still quits", async () => {
  await island?.stop();
  const profile = makeProfile();
  const underNohup = join(profile.root, "nohup-island");
  writeFileSync(underNohup, `#!/bin/sh\nexec nohup "${binary}" "$@"\n`);
  chmodSync(underNohup, 0o755);
  const { record, pid } = await startRecorded(profile, underNohup);

  // What the kernel holds for the process: SIGHUP ignored with no handler of
  // the program's, SIGTERM handled.
  const mask = (name) =>
    BigInt(`0x${readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${name}:\\s*([0-9a-f]+)$`, "m"))[1]}`);
  const bit = (signal) => 1n << BigInt(signal - 1);
  const [SIGHUP, SIGTERM] = [1, 15];
  assert.equal(mask("SigIgn") & bit(SIGHUP), bit(SIGHUP), "SIGHUP ignored");
  assert.equal(mask("SigCgt") & bit(SIGHUP), 0n, "no handler for SIGHUP");
  assert.equal(mask("SigCgt") & bit(SIGTERM), bit(SIGTERM), "SIGTERM handled");

  process.kill(pid, "SIGHUP");
  assert.deepEqual(await island.invoke("terminal_cwd", {}), [true, profile.env.HOME]);
  assert.equal(existsSync(record), false, "the island ended on SIGHUP");

  process.kill(pid, "SIGTERM");
  const ended = await fileContent(record, () => true, "the program to end");
  assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null });
});

test("after kill -9 of the island no FFmpeg is left recording", async () => {
  await island?.stop();
  const profile = makeProfile();
  island = await Island.start(profile);
  const { segments } = await startRecording(profile);
  const pid = island.pid();
  assert.ok(pid, "the island's process");
  process.kill(pid, "SIGKILL");
  await until(async () => recorders(segments).length === 0, "FFmpeg to end after the island was killed", 60000);
});
