// A press that becomes a drag once the pointer has moved far enough.

/**
 * Watches the pointer after a primary-button press; once it has moved more
 * than `threshold` px (straight-line) from the press point, `onDrag` runs
 * once. Releasing the button ends the watch.
 */
export function watchDrag(
  e: { button: number; clientX: number; clientY: number },
  threshold: number,
  onDrag: () => void,
) {
  if (e.button !== 0) return;
  const x0 = e.clientX;
  const y0 = e.clientY;
  const stop = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", stop);
    window.removeEventListener("pointercancel", stop);
  };
  const move = (m: PointerEvent) => {
    if (Math.hypot(m.clientX - x0, m.clientY - y0) <= threshold) return;
    stop();
    onDrag();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", stop);
  window.addEventListener("pointercancel", stop);
}
