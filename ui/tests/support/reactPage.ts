// A fresh page with fake timers and one React root for each test.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, vi } from "vitest";
import { freshPage } from "./page";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface ReactPage {
  /** The test's root, created on first use inside its container. */
  root(): Root;
  container(): HTMLElement;
}

export function reactPagePerTest(): ReactPage {
  let root: Root | null = null;
  let container: HTMLElement;
  beforeEach(() => {
    freshPage();
    vi.useFakeTimers();
    container = document.createElement("div");
    document.body.appendChild(container);
  });
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    container.remove();
    vi.useRealTimers();
    freshPage();
  });
  return {
    root: () => (root ??= createRoot(container)),
    container: () => container,
  };
}
