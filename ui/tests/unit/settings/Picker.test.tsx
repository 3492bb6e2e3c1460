import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { useTestRoot } from "../../support/reactRoot";
import { Picker } from "../../../src/panels/settings/controls";

const page = useTestRoot();

const options = [
  { value: "llama-3", hint: "✓ 0.4 s" },
  { value: "gemma", label: "Gemma 4" },
];

function mount(props: Partial<Parameters<typeof Picker>[0]> = {}) {
  const onChange = vi.fn();
  act(() => page.root().render(createElement(Picker, { value: "", options, onChange, ...props })));
  return onChange;
}

// The popup leaves with an animation; the button says at once that it closed.
const expanded = () => page.container().querySelector(".set-pick-btn")!.getAttribute("aria-expanded");
const open = () => act(() => page.container().querySelector<HTMLButtonElement>(".set-pick-btn")!.click());
const search = () => document.body.querySelector<HTMLInputElement>(".set-pick-search")!;
const key = (k: string) =>
  act(() => {
    search().dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  });
function type(text: string) {
  act(() => {
    const input = search();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("picker", () => {
  it("shows the placeholder, then the chosen option's label, else the value itself", () => {
    mount();
    expect(page.container().textContent).toContain("Elegir…");
    mount({ value: "gemma" });
    expect(page.container().textContent).toContain("Gemma 4");
    mount({ value: "custom-model" });
    expect(page.container().textContent).toContain("custom-model");
  });

  it("with a typed name that matches nothing, Enter chooses the trimmed text when custom values are allowed", () => {
    const onChange = mount({ allowCustom: true });
    open();
    expect(search().placeholder).toBe("Buscar o escribir…");
    type("  my-model ");
    expect(document.body.textContent).toContain("Enter para usar «  my-model »");
    key("Enter");
    expect(onChange).toHaveBeenCalledWith("my-model");
    expect(expanded()).toBe("false");
  });

  it("without custom values says there is nothing, and arrows pick the highlighted option", () => {
    const onChange = mount();
    open();
    type("zzz");
    expect(document.body.textContent).toContain("Sin resultados");
    key("Enter");
    expect(onChange).not.toHaveBeenCalled();
    type("");
    key("ArrowDown");
    key("Enter");
    expect(onChange).toHaveBeenCalledWith("gemma");
  });

  it("measures on a resize with the list as it is after a search, not as it was when it opened", () => {
    const many = [1, 2, 3, 4, 5, 6, 7].map((i) => ({ value: `beta-${i}` }));
    const few = [1, 2, 3].map((i) => ({ value: `alpha-${i}` }));
    // A button near the top of a tall page: the popup opens below, as tall as its rows.
    const box = (top: number, bottom: number) => ({
      top,
      bottom,
      left: 10,
      right: 230,
      width: 220,
      height: bottom - top,
    });
    const rect = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      if (this.classList.contains("set-pick-btn")) return box(100, 130) as DOMRect;
      if (this === document.documentElement) return box(0, 1000) as DOMRect;
      return box(0, 0) as DOMRect;
    });
    try {
      mount({ options: [...few, ...many] });
      open();
      const height = () => document.body.querySelector<HTMLElement>(".set-pick-pop")!.style.maxHeight;
      expect(height()).toBe("280px");
      type("alpha");
      expect(height()).toBe("145px");
      act(() => window.dispatchEvent(new Event("resize")));
      expect(height()).toBe("145px");
    } finally {
      rect.mockRestore();
    }
  });

  it("Escape closes the popup and goes no further", () => {
    mount();
    const onWindowKey = vi.fn();
    window.addEventListener("keydown", onWindowKey);
    open();
    key("Escape");
    window.removeEventListener("keydown", onWindowKey);
    expect(expanded()).toBe("false");
    expect(onWindowKey).not.toHaveBeenCalled();
  });
});
