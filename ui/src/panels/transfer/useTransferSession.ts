// The phone transfer session as the panel sees it: the core's state, the
// files waiting for a session, the latest progress and the expiry notice.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, type TransferState } from "../../ipc";
import { transferApi, transferEvents } from "../../ipc/transfer";
import { addPaths } from "../../paths";
import { transferQueue } from "../shelf";
import { useEvent, useInterval } from "../hooks";
import type { TransferProgress } from "./transferLogic";

export interface TransferSession {
  state: TransferState | null;
  pending: string[];
  progress: TransferProgress | null;
  error: string;
  expired: boolean;
  now: number;
  addFiles(paths: string[]): void;
  removePending(path: string): void;
  start(text: string, ttlMin: number, maxMb: number | undefined): Promise<boolean>;
  sendText(text: string): Promise<boolean>;
  extend(): void;
  stop(): void;
}

const active = (s: TransferState | null | undefined): TransferState | null => (s && s.active ? s : null);

export function useTransferSession(): TransferSession {
  const [state, setState] = useState<TransferState | null>(null);
  // Files handed over by the shelf or the downloads panel before opening.
  const [pending, setPending] = useState<string[]>(() => [...transferQueue.paths]);
  const handed = useRef(pending);
  const [progress, setProgress] = useState<TransferProgress | null>(null);
  const [error, setError] = useState("");
  const [expired, setExpired] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    let live = true;
    transferQueue.paths = [];
    transferApi.state().then(
      (s) => {
        if (!live || !active(s)) return;
        setState(s);
        const queued = handed.current;
        handed.current = [];
        if (!queued.length) return;
        transferApi.add(queued, []).then(
          (next) => live && setState(active(next)),
          () => {},
        );
        setPending([]);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  useEvent<TransferState>(transferEvents.state, (s) => {
    setState(active(s));
    setNow(Date.now());
    if (s?.active) setExpired(false);
  });
  useEvent<TransferProgress>(transferEvents.progress, (p) => setProgress(p));
  useEvent(transferEvents.expired, () => setExpired(true));
  useInterval(() => setNow(Date.now()), 15000, false);

  const addFiles = useCallback(
    (paths: string[]) => {
      if (!paths.length) return;
      if (state) {
        transferApi.add(paths, []).then(
          (s) => setState(active(s)),
          () => {},
        );
      } else {
        setPending((p) => addPaths(p, paths));
      }
    },
    [state],
  );

  return {
    state,
    pending,
    progress,
    error,
    expired,
    now,
    addFiles,
    removePending: (path) => setPending((p) => p.filter((x) => x !== path)),
    start: async (text, ttlMin, maxMb) => {
      setError("");
      const trimmed = text.trim();
      try {
        const s = await transferApi.start(pending, trimmed ? [trimmed] : [], ttlMin, maxMb);
        setState(active(s));
        setExpired(false);
        setPending([]);
        return true;
      } catch (e) {
        setError(errorText(e));
        return false;
      }
    },
    sendText: async (text) => {
      const trimmed = text.trim();
      if (!trimmed) return false;
      try {
        setState(active(await transferApi.add([], [trimmed])));
        return true;
      } catch {
        return false;
      }
    },
    extend: () => {
      transferApi.extend(15).then(
        (s) => setState(active(s)),
        () => {},
      );
    },
    stop: () => {
      transferApi.stop().catch(() => {});
    },
  };
}
