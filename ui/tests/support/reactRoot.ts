// A React root in the test document, with fake timers, torn down after each test.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, vi } from "vitest";
import { freshPage } from "./page";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface TestRoot {
  /** The root's element. */
  container(): HTMLElement;
  /** The root, created on first use. */
  root(): Root;
}

export interface TestRootOptions {
  /** Each test also starts and ends on a fresh page: empty storage, no host, modules reloaded. */
  freshPage?: boolean;
}

/** Registers the hooks; each test gets a fresh container and fake timers. */
export function useTestRoot(options: TestRootOptions = {}): TestRoot {
  let root: Root | null = null;
  let container: HTMLElement;

  beforeEach(() => {
    if (options.freshPage) freshPage();
    vi.useFakeTimers();
    container = document.createElement("div");
    document.body.appendChild(container);
  });

  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    container.remove();
    vi.restoreAllMocks();
    vi.useRealTimers();
    if (options.freshPage) freshPage();
  });

  return {
    container: () => container,
    root: () => (root ??= createRoot(container)),
  };
}

/** Runs the fake clock forward inside act, so React renders what the timers did. */
export async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
