// Installed plugins.
import { invoke } from "./host";
import type * as T from "./types";

export const pluginsApi = {
  html: (id: string) => invoke<string>("plugin_html", { id }),
  list: () => invoke<T.PluginManifest[]>("plugins_list"),
  openFolder: () => invoke<null>("plugins_open_folder"),
};
