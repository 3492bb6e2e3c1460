// Page-level helpers for the unit tests: load the bridge fresh (as a new page
// load would) with or without the fake host, and undo what a load patched.
import { vi } from "vitest";
import { installFakeHost, type FakeHost, type FakeHostOptions } from "./fakeHost";

const proto = Storage.prototype;
export const builtin = {
  setItem: proto.setItem,
  removeItem: proto.removeItem,
  clear: proto.clear,
};

/** Drops the web-storage patches and the host, as a reload does; storage contents stay. */
export function reload(): void {
  proto.setItem = builtin.setItem;
  proto.removeItem = builtin.removeItem;
  proto.clear = builtin.clear;
  delete window.__VENNO_HOST__;
  vi.resetModules();
}

/** A fresh page: empty storage, no host. */
export function freshPage(): void {
  reload();
  builtin.clear.call(localStorage);
  builtin.clear.call(sessionStorage);
}

export type Ipc = typeof import("../../src/ipc");

/** Loads the bridge module with the fake host installed first. */
export async function loadInHost(options?: FakeHostOptions): Promise<{ fake: FakeHost; ipc: Ipc }> {
  const fake = installFakeHost(window, options);
  const ipc = await import("../../src/ipc");
  return { fake, ipc };
}

/** Loads the bridge module as a page opened outside the shell. */
export async function loadOutsideHost(): Promise<Ipc> {
  return import("../../src/ipc");
}

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
