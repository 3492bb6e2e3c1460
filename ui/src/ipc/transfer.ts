// Sending files and texts to a phone and receiving from it.
import { invoke } from "./host";
import type * as T from "./types";

export const transferApi = {
  add: (paths: string[], texts: string[]) => invoke<T.TransferState>("transfer_add", { paths, texts }),
  extend: (minutes: number) => invoke<T.TransferState>("transfer_extend", { minutes }),
  start: (paths: string[], texts: string[], ttlMin?: number | null, maxMb?: number | null) =>
    invoke<T.TransferState>("transfer_start", { paths, texts, ttlMin, maxMb }),
  state: () => invoke<T.TransferState>("transfer_state"),
  stop: () => invoke<null>("transfer_stop"),
};

export const transferEvents = {
  state: "transfer://state",
  progress: "transfer://progress",
  received: "transfer://received",
  client: "transfer://client",
  expired: "transfer://expired",
} as const;
