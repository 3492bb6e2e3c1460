import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { useEscapeKey } from "../../../src/lib/useEscapeKey";
import { useTestRoot } from "../../support/reactRoot";
import { renderHook } from "../../support/renderHook";

const page = useTestRoot();
const press = (key: string) => act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key })));

describe("escape key", () => {
  it("calls the latest handler for Escape only while active", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const hook = await renderHook(page.root(), (p: { on: boolean; fn: () => void }) => useEscapeKey(p.on, p.fn), {
      on: true,
      fn: first,
    });
    await press("Enter");
    await press("Escape");
    await hook.rerender({ on: true, fn: second });
    await press("Escape");
    await hook.rerender({ on: false, fn: second });
    await press("Escape");
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
  });
});
