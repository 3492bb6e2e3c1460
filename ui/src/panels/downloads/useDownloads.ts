// The newest entries of the Downloads folder, asked when the panel opens and
// again at once whenever the core reports a change or progress there.
import { useCallback, useEffect, useRef, useState } from "react";
import { api2, errorText, events2, type DownloadEntry } from "../../ipc";
import { useLatest } from "../../lib/useLatest";
import { useEvent } from "../hooks";

export function useDownloads(onError: (text: string) => void) {
  const [entries, setEntries] = useState<DownloadEntry[] | null>(null);
  const asked = useRef(0);
  const alive = useRef(true);
  const report = useLatest(onError);

  const reload = useCallback(async () => {
    const ticket = ++asked.current;
    try {
      const list = await api2.downloads(40);
      if (alive.current && ticket === asked.current) setEntries(Array.isArray(list) ? list : []);
    } catch (e) {
      if (alive.current) report.current(errorText(e));
    }
  }, [report]);

  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);

  useEvent(events2.downloadsChanged, () => void reload());
  useEvent(events2.downloadsProgress, () => void reload());

  return { entries, reload };
}
