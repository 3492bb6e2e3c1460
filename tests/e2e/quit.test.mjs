// app_quit: the flush event reaches the page's listener, the command answers,
// and the program ends with code 0 no sooner than 450 ms later.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Island, binary, fileContent, makeProfile } from "./harness.mjs";

let island;
after(async () => {
  await island?.stop();
});

test("app_quit sends island://flush, answers null and ends the program with code 0 after the delay", async () => {
  const profile = makeProfile();
  const record = join(profile.root, "exit.json");
  Object.assign(profile.env, { VENNO_REAL_BINARY: binary, VENNO_EXIT_RECORD: record });
  const recorder = join(dirname(fileURLToPath(import.meta.url)), "exit_recorder.mjs");
  island = await Island.start(profile, { binary: recorder });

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
