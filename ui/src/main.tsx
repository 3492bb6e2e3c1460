import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { storageMirror } from "./ipc";
import { SettingsProvider, createSettingsStore, type SettingsStore } from "./store";
import { IslandRoot } from "./IslandRoot";
import "./index.css";

declare global {
  interface Window {
    /** Present only when a test harness set it before load; it receives the page's stores. */
    __VENNO_TEST__?: { settings?: SettingsStore };
  }
}

async function boot() {
  // Panels read web storage when they first load, so the core's copy must be
  // in place before anything renders; a failed mirror still lets the page run.
  try {
    await storageMirror();
  } catch {
    // The page runs on its own web storage.
  }
  const settings = createSettingsStore();
  if (typeof window.__VENNO_TEST__ === "object" && window.__VENNO_TEST__ !== null) {
    window.__VENNO_TEST__.settings = settings;
  }
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <SettingsProvider store={settings}>
        <IslandRoot />
      </SettingsProvider>
    </StrictMode>,
  );
}

void boot();
