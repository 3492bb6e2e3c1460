// Only one island per session: a second launch hands over and ends at once.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { Island, launch } from "./harness.mjs";

let island;
before(async () => {
  island = await Island.start();
});
after(async () => {
  await island?.stop();
});

test("a second launch exits with code 0 while the first stays", async () => {
  const first = island.pid();
  const second = await launch(island.profile, ["--autostart"]);
  assert.equal(second.code, 0, second.output);
  assert.equal(island.pid(), first);
  assert.equal(await island.title(), "Venno Island");
  assert.deepEqual(await island.invoke("settings_get"), [true, {}]);
});
