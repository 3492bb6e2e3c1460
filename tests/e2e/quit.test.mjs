// app_quit: the flush event reaches the page's listener, then the program ends.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { Island, until } from "./harness.mjs";

let island;
after(async () => {
  await island?.stop();
});

test("app_quit sends island://flush to listeners, answers null and ends the program", async () => {
  island = await Island.start();
  const pid = island.pid();
  assert.ok(pid, "the island's process");
  const seen = await island.run(`
    const host = window.__VENNO_HOST__;
    const heard = [];
    const flushed = new Promise((resolve) => host.listen("island://flush", (payload) => { heard.push(payload); resolve(); }));
    const unlisten = host.listen("island://flush", () => heard.push("removed listener ran"));
    unlisten();
    const answer = await host.invoke("app_quit", {});
    await flushed;
    return { answer, heard };`);
  assert.deepEqual(seen, { answer: null, heard: [null] });
  await until(async () => !island.pid(), "the program to end", 20000);
});
