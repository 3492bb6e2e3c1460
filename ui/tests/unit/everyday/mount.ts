// Mounts one everyday panel (weather, clock, calendar, tasks) in the test
// root with the fake host and a real settings store, on Madrid's clock.
import { act, createElement, type ComponentType } from "react";
import type { Root } from "react-dom/client";
import type { FakeHostOptions } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";

// Before any date is made: the calendar and reminder cases are local times in Madrid.
process.env.TZ = "Europe/Madrid";

export interface PanelProps {
  onClose(): void;
  open(id: string): void;
}

type Handlers = Record<string, (args: Record<string, unknown>) => unknown>;

export async function mountPanel(
  root: Root,
  load: () => Promise<{ default: ComponentType<PanelProps> }>,
  options: FakeHostOptions = {},
  handlers: Handlers = {},
) {
  const { fake, ipc } = await loadInHost(options);
  Object.assign(fake.handlers, handlers);
  const store = await import("../../../src/store");
  const Panel = (await load()).default;
  const settings = store.createSettingsStore();
  const onClose = () => {};
  await act(async () => {
    root.render(
      createElement(store.SettingsProvider, { store: settings }, createElement(Panel, { onClose, open: () => {} })),
    );
  });
  await act(async () => settle());
  return { fake, ipc, settings };
}

/** Lets React draw what promises and stores changed. */
export async function flush() {
  await act(async () => settle());
}

/** Types into a field as a user would: React hears the input event. */
export async function type(field: Element | null, text: string) {
  if (!field) throw new Error("no field to type into");
  const el = field as HTMLInputElement;
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export async function click(el: Element | null | undefined) {
  if (!el) throw new Error("nothing to click");
  await act(async () => {
    (el as HTMLElement).click();
  });
  await act(async () => settle());
}

export async function submit(form: Element | null) {
  if (!form) throw new Error("no form");
  await act(async () => {
    (form as HTMLFormElement).requestSubmit();
  });
  await act(async () => settle());
}

/** The button whose text or accessible name is `name`. */
export function button(container: HTMLElement, name: string): HTMLButtonElement | undefined {
  return [...container.querySelectorAll("button")].find(
    (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
  );
}
