// For the automated tests of the real program: mounts RichMessage over the
// page and records what its blocks ask of the chat. Installed only when the
// page runs with the test hook object present.
import { createRoot, type Root } from "react-dom/client";
import { SettingsProvider, type SettingsStore } from "../store";
import { RichMessage } from "./RichMessage";

export interface RichTestHook {
  mount(text: string, streaming?: boolean): void;
  unmount(): void;
  sent: string[];
  opened: string[];
}

export function richTestHook(store: SettingsStore): RichTestHook {
  let root: Root | null = null;
  let host: HTMLElement | null = null;
  const hook: RichTestHook = {
    sent: [],
    opened: [],
    mount(text, streaming = false) {
      // Each mount is a new message, with none of the last one's view state.
      hook.unmount();
      if (!host) {
        host = document.createElement("div");
        host.id = "rich-test-host";
        host.style.cssText = "position:fixed;inset:0;overflow:auto;z-index:1000;background:#111;padding:8px";
        document.body.appendChild(host);
        root = createRoot(host);
      }
      const actions = {
        send: async (t: string) => {
          hook.sent.push(t);
          return true;
        },
        open: (id: string) => hook.opened.push(id),
      };
      root!.render(
        <SettingsProvider store={store}>
          <RichMessage text={text} streaming={streaming} actions={actions} />
        </SettingsProvider>,
      );
    },
    unmount() {
      root?.unmount();
      host?.remove();
      root = null;
      host = null;
    },
  };
  return hook;
}
