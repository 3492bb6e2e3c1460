// The terminal panel's shell.
import { invoke } from "./host";
import type * as T from "./types";

export const terminalApi = {
  complete: (shell: string, line: string, history: string[]) =>
    invoke<T.CompletionItem[]>("terminal_complete", { shell, line, history }),
  cwd: () => invoke<string>("terminal_cwd"),
  kill: () => invoke<null>("terminal_kill"),
  run: (shell: string, command: string, confirmed = false) =>
    invoke<T.TerminalResult>("terminal_run", { shell, command, confirmed }),
  warm: () => invoke<null>("terminal_warm"),
};
