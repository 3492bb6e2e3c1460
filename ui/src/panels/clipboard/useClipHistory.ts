// The history as the core lists it for the search text: asked 120 ms after the
// text last changed, and at once on every capture and after the panel's own
// changes. A failing call leaves the list as it was; an older reply never
// replaces a newer one.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, events, type ClipItem } from "../../ipc";
import { useLatest } from "../../lib/useLatest";
import { useEvent } from "../hooks";
import { SEARCH_DELAY_MS } from "./logic";

export function useClipHistory(query: string) {
  const [items, setItems] = useState<ClipItem[]>([]);
  const latestQuery = useLatest(query);
  const asked = useRef(0);
  const alive = useRef(true);

  const reload = useCallback(async () => {
    const ticket = ++asked.current;
    try {
      const list = await api.clipList(latestQuery.current);
      if (alive.current && ticket === asked.current && Array.isArray(list)) setItems(list);
    } catch {
      // The list stays as it was.
    }
  }, [latestQuery]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => void reload(), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, reload]);

  useEvent(events.clipboard, () => void reload());

  return { items, reload };
}
