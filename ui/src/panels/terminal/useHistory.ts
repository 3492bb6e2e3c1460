// The terminal's command history, newest first, kept in web storage (and so
// in the core's mirror), and the position of the arrow keys in it.
import { useState } from "react";
import { HISTORY_KEY, pushHistory, readHistory, stepHistory } from "./logic";

function load(): string[] {
  try {
    return readHistory(localStorage.getItem(HISTORY_KEY));
  } catch {
    return [];
  }
}

export function useHistory() {
  const [history, setHistory] = useState<string[]>(load);
  const [position, setPosition] = useState(-1);

  const push = (cmd: string) => {
    const next = pushHistory(history, cmd);
    setHistory(next);
    setPosition(-1);
    try {
      localStorage.setItem(HISTORY_KEY, JSON.stringify(next));
    } catch {
      // Storage refused: the history still holds for this session.
    }
  };

  /** Steps through the history; answers the line to show. */
  const step = (up: boolean): string | null => {
    if (history.length === 0) return null;
    const next = stepHistory(position, history.length, up);
    setPosition(next);
    return next < 0 ? "" : history[next];
  };

  return { history, push, step, reset: () => setPosition(-1) };
}
