import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { useTestRoot } from "../../support/reactRoot";
import { Picker } from "../../../src/panels/settings/controls";

const page = useTestRoot();

const options = [{ value: "llama-3", hint: "✓ 0.4 s" }, { value: "gemma", label: "Gemma 4" }];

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
