// Whether the page can be seen: false while the window is hidden (the user's
// hide, full screen, the overlay rules all unmap it, and the engine reports
// the page hidden). Loops that only decorate stop while it is false.
import { observable, useObservable } from "./observable";

const visibleNow = () => typeof document === "undefined" || document.visibilityState !== "hidden";

export const pageShown = observable<boolean>(visibleNow());

if (typeof document !== "undefined") {
  document.addEventListener("visibilitychange", () => pageShown.set(visibleNow()));
}

export function usePageShown(): boolean {
  return useObservable(pageShown);
}
