// A plugin's page on its way to the frame: read from the plugins folder,
// wrapped in the island's base style and handed to the preview server, whose
// loopback address the frame loads. Nothing of it runs on the island's page.
import { useEffect, useState } from "react";
import { api2, errorText, invoke } from "../ipc";
import { pluginErrorPage, wrapPluginHtml } from "./bridge";

export type PluginPage =
  | { state: "loading" }
  | { state: "ready"; address: string }
  | { state: "failed"; error: string };

export function usePluginPage(id: string): PluginPage {
  const [page, setPage] = useState<PluginPage>({ state: "loading" });
  useEffect(() => {
    let live = true;
    setPage({ state: "loading" });
    (async () => {
      // An unreadable page still opens, showing why in place of the plugin.
      const html = await api2.pluginHtml(id).catch((e) => pluginErrorPage(errorText(e)));
      try {
        const address = await invoke<string>("sandbox_put", { html: wrapPluginHtml(html), kind: "plugin" });
        if (live) setPage({ state: "ready", address });
      } catch (e) {
        if (live) setPage({ state: "failed", error: errorText(e) });
      }
    })();
    return () => {
      live = false;
    };
  }, [id]);
  return page;
}
