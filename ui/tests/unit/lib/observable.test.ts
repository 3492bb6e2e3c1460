// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { observable, registry } from "../../../src/lib/observable";

describe("observable", () => {
  it("tells its listeners only of real changes, until they leave", () => {
    const store = observable(1);
    const heard = vi.fn();
    const leave = store.subscribe(heard);
    store.set(1);
    store.update((n) => n + 1);
    expect([store.get(), heard.mock.calls.length]).toEqual([2, 1]);
    leave();
    store.set(3);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("registry", () => {
  it("holds a value while registered and notifies each change", () => {
    const handlers = registry<"shelf" | "ai", string>();
    const heard = vi.fn();
    handlers.subscribe(heard);
    const off = handlers.register("shelf", "a");
    expect([handlers.get("shelf"), handlers.get("ai")]).toEqual(["a", undefined]);
    off();
    expect(handlers.get("shelf")).toBeUndefined();
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("keeps a newer registration when an older one's undo comes late", () => {
    const handlers = registry<string, string>();
    const offOld = handlers.register("shelf", "old");
    const offNew = handlers.register("shelf", "new");
    offOld();
    expect(handlers.get("shelf")).toBe("new");
    offNew();
    offNew();
    expect(handlers.get("shelf")).toBeUndefined();
  });
});
