// Suggestions for the terminal's line: requests whose replies only count while
// no later request was made, the automatic request 110 ms after typing, and
// the pop-up list's state.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { api2 } from "../../ipc/commands";
import type { CompletionItem } from "../../ipc/types";
import { HISTORY_SENT, type Shell } from "./logic";

export const AUTO_COMPLETE_MS = 110;

export interface Completion {
  suggestions: CompletionItem[];
  listOpen: boolean;
  highlight: number;
  setHighlight(index: number): void;
  openList(): void;
  closeList(): void;
  clear(): void;
  /** Asks for suggestions for t; answers the reply (or none), which also becomes the suggestions while current. */
  request(t: string): Promise<CompletionItem[]>;
}

export function useCompletion(line: string, shell: Shell, history: readonly string[]): Completion {
  const [suggestions, setSuggestions] = useState<CompletionItem[]>([]);
  const [listOpen, setListOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const counter = useRef(0);
  const historyRef = useRef(history);
  historyRef.current = history;

  const request = useCallback(
    async (t: string): Promise<CompletionItem[]> => {
      const mine = ++counter.current;
      if (t.trim() === "") {
        setSuggestions([]);
        return [];
      }
      let reply: CompletionItem[];
      try {
        reply = await api2.termComplete(shell, t, historyRef.current.slice(0, HISTORY_SENT));
      } catch {
        reply = [];
      }
      if (mine === counter.current) setSuggestions(reply);
      return reply;
    },
    [shell],
  );

  // The list's closing alone asks nothing: only the line and shell do.
  const listShown = useEffectEvent(() => listOpen);
  useEffect(() => {
    if (listShown()) return;
    const timer = setTimeout(() => void request(line), AUTO_COMPLETE_MS);
    return () => clearTimeout(timer);
  }, [line, request]);

  return {
    suggestions,
    listOpen,
    highlight,
    setHighlight,
    openList: () => {
      setHighlight(0);
      setListOpen(true);
    },
    closeList: () => setListOpen(false),
    clear: () => {
      counter.current++;
      setSuggestions([]);
      setListOpen(false);
    },
    request,
  };
}
