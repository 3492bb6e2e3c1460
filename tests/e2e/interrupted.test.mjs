// What a killed island was writing: a compression's output or an archive
// never shows under its name and the next start clears it away; a recording
// is joined into a playable video at the next start, and the recorder panel
// says so.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { zipLargeFile } from "./archives.mjs";
import { Island, makeProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

// Islands started on one profile one after the other; the profile goes last.
const profiles = [];
let islands = [];
after(async () => {
  for (const island of islands) await island.stop();
  for (const remove of profiles) remove();
});

function keptProfile() {
  const profile = makeProfile();
  profiles.push(profile.remove);
  profile.remove = () => {};
  return profile;
}

async function start(profile) {
  const island = await Island.start(profile);
  islands.push(island);
  return island;
}

// Kills the island outright and waits until it is gone; its driver goes too.
async function kill(island) {
  const pid = island.pid();
  assert.ok(pid, "the island's process");
  process.kill(pid, "SIGKILL");
  await until(
    async () => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z "),
    "the island to die",
  );
  await island.stop();
  islands = islands.filter((i) => i !== island);
}

const growing = (folder) => readdirSync(folder).filter((n) => /^\.venno-out-[0-9a-f]{32}\.mp4$/.test(n));

test("a compression cut by killing the island leaves nothing under its name, and the next start clears it", async () => {
  const profile = keptProfile();
  // An FFmpeg that writes part of the video, reports, and then works on
  // until it is stopped.
  const bin = join(profile.root, "bin");
  mkdirSync(bin);
  writeFileSync(
    join(bin, "ffmpeg"),
    `#!/bin/sh
for a; do last=$a; done
case "$*" in *-progress*) ;; *) echo '  Duration: 00:01:30.00, start: 0' >&2; exit 1;; esac
printf 'the first minute of ninety seconds' > "\${last#file:}"
echo out_time_ms=60000000
echo progress=continue
exec sleep 600
`,
  );
  chmodSync(join(bin, "ffmpeg"), 0o755);
  profile.env.PATH = `${bin}:${process.env.PATH}`;
  const clips = join(profile.root, "clips");
  mkdirSync(clips);
  writeFileSync(join(clips, "clip.mp4"), "ninety seconds of video");

  const first = await start(profile);
  const progress = await first.run(`
    const host = window.__VENNO_HOST__;
    const reported = new Promise((resolve) => host.listen("compress://progress", resolve));
    host.invoke("compress_media", { request: { path: args[0], profile: "web", quality: 80, maxSize: 0, format: "" } })
      .catch(() => {});
    return await reported;`, join(clips, "clip.mp4"));
  assert.deepEqual(progress, { done: 60000, name: "clip.mp4", total: 90000 });
  await kill(first);

  const left = readdirSync(clips);
  assert.ok(!left.includes("clip_venno.mp4"), `a shortened video under its final name: ${left}`);
  assert.equal(growing(clips).length, 1, `left: ${left}`);

  await start(profile);
  await until(async () => growing(clips).length === 0, "the next start to remove the cut output", 60000);
  assert.deepEqual(readdirSync(clips), ["clip.mp4"]);
});

test("an archive cut by killing the island leaves nothing under its name, and the next start clears it", async () => {
  const profile = keptProfile();
  const packs = join(profile.root, "packs");
  mkdirSync(packs);
  const first = await start(profile);
  // Killed long before the archive could be whole.
  const progress = await zipLargeFile(first, packs);
  assert.equal(progress.name, "hueco.bin");
  await kill(first);

  const left = readdirSync(packs);
  assert.ok(!left.some((n) => n.startsWith("hueco") && n !== "hueco.bin"), `an archive under its name: ${left}`);
  // What stays is hidden: the file the archive grew in (the ZIP writer's own
  // temporary beside it goes with it at the next start).
  assert.ok(left.some((n) => /^\.venno-out-[0-9a-f]{32}\.zip$/.test(n)), `left: ${left}`);

  await start(profile);
  await until(async () => readdirSync(packs).length === 1, "the next start to remove the cut archive", 60000);
  assert.deepEqual(readdirSync(packs), ["hueco.bin"]);
});

// The packets FFmpeg can read from a segment so far; 0 before it holds any.
function packets(file) {
  try {
    const out = execFileSync(
      "ffprobe",
      ["-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file],
      { encoding: "utf8" },
    );
    return Number(out.trim()) || 0;
  } catch {
    return 0;
  }
}

test("a recording cut by killing the island is joined into its folder at the next start, and the panel says so", async () => {
  const profile = keptProfile();
  const segments = join(profile.env.XDG_CACHE_HOME, "es.venno.island", "recorder");
  const videos = join(profile.root, "videos");
  mkdirSync(videos);

  const first = await start(profile);
  const [ok, state] = await first.invoke("recorder_start", {
    options: { target: "screen", fps: 10, quality: "low", format: "mp4", outDir: videos },
  });
  assert.ok(ok, `recorder_start: ${JSON.stringify(state)}`);
  const [session] = readdirSync(segments);
  const segment = join(segments, session, "seg0.mkv");
  // Frames on disk already: what the capture wrote reaches it as it goes.
  await until(async () => packets(segment) >= 10, "ten frames of the recording on disk", 120000);
  await kill(first);
  assert.ok(existsSync(segment), "the killed run's segment");
  assert.deepEqual(readdirSync(videos), []);

  const second = await start(profile);
  const [file] = await until(async () => {
    const found = readdirSync(videos).filter((n) => /^Grabación \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp4$/.test(n));
    return found.length > 0 && found;
  }, "the recording joined into its folder", 120000);
  const probe = execFileSync(
    "ffprobe",
    ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name:format=duration", "-of", "default=nw=1", join(videos, file)],
    { encoding: "utf8" },
  );
  assert.match(probe, /codec_name=h264/);
  assert.ok(Number(/duration=([\d.]+)/.exec(probe)?.[1]) > 0, probe);
  assert.deepEqual(readdirSync(segments), []);

  await openPanel(second, "recorder");
  const notice = await until(
    () => second.execute(`return document.querySelector(".recp-recovered")?.textContent ?? ""`),
    "the panel's notice",
  );
  assert.equal(notice, `Grabación interrumpida recuperada: ${file}`);
});
