// The item just copied, marked for 1.2 s; a later copy takes the mark over and
// an earlier timer never clears it.
import { useEffect, useRef, useState } from "react";
import { COPY_MARK_MS } from "./logic";

export function useCopyMark() {
  const [marked, setMarked] = useState<number | null>(null);
  const token = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const mark = (id: number) => {
    const mine = ++token.current;
    setMarked(id);
    timer.current = setTimeout(() => {
      if (token.current === mine) setMarked(null);
    }, COPY_MARK_MS);
  };

  return { marked, mark };
}
