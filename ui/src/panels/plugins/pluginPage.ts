// A plugin's page on its way to the frame: read from the plugins folder,
// wrapped in the island's base style and handed to the preview server, whose
// loopback address the frame loads. Nothing of it runs on the island's page.
import { errorText, invoke } from "../../ipc";
import { pluginsApi } from "../../ipc/plugins";
import { PAGE_HEAD, pluginErrorPage, wrapPluginHtml } from "./bridge";

export type PluginPage =
  { state: "loading" } | { state: "ready"; address: string } | { state: "failed"; error: string };

/**
 * Never rejects: a page that cannot be handed over ends as "failed". Read and
 * handed over in one call: its answer waits on the page's main thread, which
 * the frame's own loading needs next.
 */
export async function loadPluginPage(id: string): Promise<PluginPage> {
  try {
    const page = await pluginsApi.page(id, PAGE_HEAD);
    if ("address" in page) return { state: "ready", address: page.address };
    // An unreadable page still opens, showing why in place of the plugin.
    const html = wrapPluginHtml(pluginErrorPage(page.error));
    return { state: "ready", address: await invoke<string>("sandbox_put", { html, kind: "plugin" }) };
  } catch (e) {
    return { state: "failed", error: errorText(e) };
  }
}
