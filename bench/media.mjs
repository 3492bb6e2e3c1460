// Following a playing mpv: CPU of the island's three media threads
// ("venno-media", "venno-music-audio", "venno-music-push") over SECONDS while
// mpv plays and is sought every 10 s, against `playerctl --follow metadata`
// following the same mpv in the same run. Goal: at most 2x the peer.
//   node bench/media.mjs <island binary>
// Environment: VENNO_MEDIA_SECONDS (60), VENNO_MEDIA_WARMUP (10) seconds.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { promisify } from "node:util";
import { makeProfile } from "../tests/e2e/harness.mjs";

const run = promisify(execFile);
const [islandBinary] = process.argv.slice(2);
if (!islandBinary) {
  console.error("usage: node bench/media.mjs <island binary>");
  process.exit(2);
}
const SECONDS = Number(process.env.VENNO_MEDIA_SECONDS ?? 60);
const WARMUP = Number(process.env.VENNO_MEDIA_WARMUP ?? 10);
const TICKS = 100; // USER_HZ
// OS thread names are cut to 15 bytes.
const THREADS = ["venno-media", "venno-music-aud", "venno-music-pus"];

function ticksOf(statPath) {
  try {
    const stat = readFileSync(statPath, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** CPU ticks of the named threads of a process. */
function threadTicks(pid, names) {
  let total = 0;
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    let comm = "";
    try {
      comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    if (names.includes(comm)) total += ticksOf(`/proc/${pid}/task/${tid}/stat`);
  }
  return total;
}

// A 16-bit mono tone of `seconds`, as mpv's input.
function wav(seconds) {
  const rate = 8000;
  const pcm = Buffer.alloc(rate * seconds * 2);
  for (let i = 0; i < rate * seconds; i++) pcm.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const head = Buffer.alloc(44);
  head.write("RIFF", 0, "latin1");
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write("WAVEfmt ", 8, "latin1");
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36, "latin1");
  head.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([head, pcm]);
}

const profile = makeProfile();
const children = [];
try {
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, "settings.json"), JSON.stringify({ music: { allowOtherPlayers: true } }));
  writeFileSync(join(profile.root, "tone.wav"), wav(600));
  const mpv = spawn("mpv", ["--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=pulse", "--loop-file=inf",
    "--really-quiet", join(profile.root, "tone.wav")], { env: profile.env, stdio: "ignore" });
  children.push(mpv);
  const island = spawn(islandBinary, [], { env: profile.env, stdio: "ignore" });
  children.push(island);
  const peer = spawn("playerctl", ["--player=mpv", "--follow", "metadata"], { env: profile.env, stdio: ["ignore", "ignore", "ignore"] });
  children.push(peer);
  await delay(WARMUP * 1000);

  const start = { island: threadTicks(island.pid, THREADS), peer: ticksOf(`/proc/${peer.pid}/stat`) };
  for (let t = 0; t < SECONDS; t += 10) {
    await run("playerctl", ["--player=mpv", "position", String(5 + (t % 50))], { env: profile.env }).catch(() => {});
    await delay(Math.min(10, SECONDS - t) * 1000);
  }
  const island_s = (threadTicks(island.pid, THREADS) - start.island) / TICKS;
  const peer_s = (ticksOf(`/proc/${peer.pid}/stat`) - start.peer) / TICKS;
  const ratio = island_s / Math.max(peer_s, 1 / TICKS);
  console.log(`media threads: ${island_s.toFixed(2)} s CPU over ${SECONDS} s`);
  console.log(`playerctl --follow metadata: ${peer_s.toFixed(2)} s CPU`);
  console.log(`ratio ${ratio.toFixed(2)} (goal <= 2; a peer under one tick counts as one tick)`);
} finally {
  for (const child of children.reverse()) child.kill("SIGTERM");
  await delay(500);
  profile.remove();
}
