// A plugin's page on its way to the frame: read from the plugins folder,
// wrapped in the island's base style and handed to the preview server, whose
// loopback address the frame loads. Nothing of it runs on the island's page.
import { errorText, invoke } from "../../ipc";
import { pluginsApi } from "../../ipc/plugins";
import { pluginErrorPage, wrapPluginHtml } from "./bridge";

export type PluginPage =
  { state: "loading" } | { state: "ready"; address: string } | { state: "failed"; error: string };

/** Never rejects: a page that cannot be handed over ends as "failed". */
export async function loadPluginPage(id: string): Promise<PluginPage> {
  // An unreadable page still opens, showing why in place of the plugin.
  const html = await pluginsApi.html(id).catch((e) => pluginErrorPage(errorText(e)));
  try {
    return {
      state: "ready",
      address: await invoke<string>("sandbox_put", { html: wrapPluginHtml(html), kind: "plugin" }),
    };
  } catch (e) {
    return { state: "failed", error: errorText(e) };
  }
}
