// Installed plugins.
import { invoke } from "./host";
import type * as T from "./types";

export const pluginsApi = {
  /** The page read, `head` put before it and handed to the preview server, in one call. */
  page: (id: string, head: string) => invoke<{ address: string } | { error: string }>("plugin_page", { id, head }),
  list: () => invoke<T.PluginManifest[]>("plugins_list"),
  openFolder: () => invoke<null>("plugins_open_folder"),
};
