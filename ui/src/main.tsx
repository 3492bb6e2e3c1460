import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { storageMirror } from "./ipc";
import { afterFirstFrame, firstFrameShown, holdUntilFirstFrame } from "./lib/firstFrame";
import { SettingsProvider, createSettingsStore, type SettingsStore } from "./store";
import "./index.css";
// Its style sheets after the page's own, whose rules they may override.
import { IslandRoot } from "./IslandRoot";

declare global {
  interface Window {
    /** Present only when a test harness set it before load; it receives the page's stores. */
    __VENNO_TEST__?: { settings?: SettingsStore; island?: Record<string, unknown>; rich?: unknown; memory?: unknown };
  }
}

/**
 * Marks the first frame that shows the island (read by bench/run), and once
 * that frame is drawn lets the deferred code in (lib/firstFrame).
 */
function markFirstFrame(root: HTMLElement) {
  const check = () => {
    if (!root.firstElementChild) {
      requestAnimationFrame(check);
      return;
    }
    performance.mark("venno:first-frame");
    // An animation frame callback runs before its frame is drawn.
    setTimeout(firstFrameShown, 0);
  };
  requestAnimationFrame(check);
}

async function boot() {
  holdUntilFirstFrame();
  try {
    await storageMirror();
  } catch {
    // A failed mirror still lets the page run on its own web storage.
  }
  // The stored settings are in before the first render, which then draws
  // the island itself rather than an empty root waiting for them.
  const settings = createSettingsStore();
  const settingsIn = settings.load();
  // The island's code is part of this script: a lazily imported chunk cost
  // a second fetch and compile after the mirror (the engine does not reuse a
  // module preload from the app scheme). Its stores that keep their values in
  // web storage read them at their first use, during the first render, so
  // they see the core's values put in place above.
  await settingsIn;
  const testHooks = typeof window.__VENNO_TEST__ === "object" ? window.__VENNO_TEST__ : null;
  if (testHooks) testHooks.settings = settings;
  const root = document.getElementById("root")!;
  markFirstFrame(root);
  createRoot(root).render(
    <StrictMode>
      <SettingsProvider store={settings}>
        <IslandRoot />
      </SettingsProvider>
    </StrictMode>,
  );
  // After the first frame: a driven page should start as fast as a user's
  // (the hook brings the rich-content renderer with it).
  if (testHooks) {
    await afterFirstFrame();
    const { richTestHook } = await import("./registry/testHook");
    testHooks.rich = richTestHook(settings);
  }
}

void boot();
