// Runs a hook inside a component of the test's root and hands back what it
// answered on the latest render.
import { act, createElement } from "react";
import type { Root } from "react-dom/client";

export interface HookHandle<P, R> {
  current(): R;
  /** Renders again with new props. */
  rerender(props: P): Promise<void>;
}

/** Take `root` before the test awaits anything, so a test that overran its time cannot draw into the next one's. */
export async function renderHook<P, R>(root: Root, hook: (props: P) => R, props: P): Promise<HookHandle<P, R>> {
  let result: R | undefined;
  function Probe({ p }: { p: P }) {
    result = hook(p);
    return null;
  }
  const draw = (p: P) =>
    act(async () => {
      root.render(createElement(Probe, { p }));
    });
  await draw(props);
  return {
    current: () => result as R,
    rerender: draw,
  };
}
