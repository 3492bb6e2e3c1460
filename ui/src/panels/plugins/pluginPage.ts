// A plugin's page on its way to the frame: read from the plugins folder,
// wrapped in the island's base style and handed to the preview server, whose
// loopback address the frame loads. Nothing of it runs on the island's page.
import { errorText, invoke } from "../../ipc";
import { pluginsApi } from "../../ipc/plugins";
import { PAGE_HEAD, pluginErrorPage, wrapPluginHtml } from "./bridge";
import { guardScript, pageSecret } from "./pageGuard";

export type PluginPage =
  | { state: "loading" }
  /** `secret`: what the page opens its channel to the bridge with (none for an error page). */
  | { state: "ready"; address: string; secret: string }
  | { state: "failed"; error: string };

/**
 * Never rejects: a page that cannot be handed over ends as "failed". Read and
 * handed over in one call: its answer waits on the page's main thread, which
 * the frame's own loading needs next.
 */
export async function loadPluginPage(id: string): Promise<PluginPage> {
  try {
    const secret = pageSecret();
    const page = await pluginsApi.page(id, PAGE_HEAD + guardScript(secret));
    if ("address" in page) return { state: "ready", address: page.address, secret };
    // An unreadable page still opens, showing why in place of the plugin.
    const html = wrapPluginHtml(pluginErrorPage(page.error));
    return { state: "ready", address: await invoke<string>("sandbox_put", { html, kind: "plugin" }), secret: "" };
  } catch (e) {
    return { state: "failed", error: errorText(e) };
  }
}
