// The vault the panel shows: its root, its notes from the last scan and the
// error of the last load. A load resolves the root, sets up a new vault's
// folders and starting notes, then scans; a rescan only scans.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../ipc";
import { memoryScan, resolveVaultRoot, vaultInit, type NoteInfo } from "../../registry/notes";

export interface VaultState {
  root: string;
  notes: NoteInfo[];
  /** A scan has answered (the empty vault text waits for one). */
  scanned: boolean;
  error: string;
  reload(): void;
  rescan(): void;
  showError(text: string): void;
}

export function useVault(vaultSetting: string): VaultState {
  const [root, setRoot] = useState("");
  const [notes, setNotes] = useState<NoteInfo[]>([]);
  const [scanned, setScanned] = useState(false);
  const [error, setError] = useState("");
  // Only the latest load or scan may change what is shown.
  const turn = useRef(0);
  const rootRef = useRef("");

  const scan = useCallback(async (at: string, mine: number) => {
    const list = await memoryScan(at);
    if (turn.current !== mine) return;
    setNotes(list);
    setScanned(true);
  }, []);

  const fail = (mine: number, e: unknown) => {
    if (turn.current !== mine) return;
    setError(errorText(e));
    setNotes([]);
  };

  const reload = useCallback(() => {
    const mine = ++turn.current;
    setError("");
    (async () => {
      const at = await resolveVaultRoot(vaultSetting);
      if (turn.current !== mine) return;
      rootRef.current = at;
      setRoot(at);
      await vaultInit(at);
      await scan(at, mine);
    })().catch((e) => fail(mine, e));
  }, [vaultSetting, scan]);

  const rescan = useCallback(() => {
    const mine = ++turn.current;
    if (!rootRef.current) return reload();
    scan(rootRef.current, mine).catch((e) => fail(mine, e));
  }, [scan, reload]);

  useEffect(() => {
    reload();
  }, [reload]);

  return { root, notes, scanned, error, reload, rescan, showError: setError };
}
