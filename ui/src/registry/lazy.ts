// Heavy libraries load once, on the first block that needs them.
import { useEffect, useState } from "react";

export function once<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | undefined;
  return () => {
    if (!pending) {
      pending = load();
      // a failed load may be tried again by the next block
      pending.catch(() => {
        pending = undefined;
      });
    }
    return pending;
  };
}

export type Loaded<T> = { state: "loading" } | { state: "ready"; lib: T } | { state: "failed"; error: string };

export function useLibrary<T>(load: () => Promise<T>): Loaded<T> {
  const [loaded, setLoaded] = useState<Loaded<T>>({ state: "loading" });
  useEffect(() => {
    let live = true;
    load().then(
      (lib) => live && setLoaded({ state: "ready", lib }),
      (e) => live && setLoaded({ state: "failed", error: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      live = false;
    };
  }, [load]);
  return loaded;
}
