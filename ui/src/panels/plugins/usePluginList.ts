// The plugins the core lists, asked at mount and again on demand.
import { useCallback, useEffect, useState } from "react";
import type { PluginManifest } from "../../ipc";
import { pluginsApi } from "../../ipc/plugins";

export interface PluginList {
  /** null until the first answer. */
  plugins: PluginManifest[] | null;
  reload(): void;
}

export function usePluginList(): PluginList {
  const [plugins, setPlugins] = useState<PluginManifest[] | null>(null);
  const [asks, setAsks] = useState(0);
  useEffect(() => {
    let live = true;
    pluginsApi.list().then(
      (list) => live && setPlugins(Array.isArray(list) ? list : []),
      () => live && setPlugins([]),
    );
    return () => {
      live = false;
    };
  }, [asks]);
  const reload = useCallback(() => setAsks((n) => n + 1), []);
  return { plugins, reload };
}
