// Block views as a reader uses them: code typed out, the image viewer over an
// open panel, forms handed to a chat that may hold them, calendar additions.
import { act } from "react";
import { describe, expect, test, vi } from "vitest";
import { useEscapeKey } from "../../../src/lib/useEscapeKey";
import { RichMessage } from "../../../src/registry/RichMessage";
import type { BlockActions } from "../../../src/registry/types";
import { useTestRoot } from "../../support/reactRoot";

const t = useTestRoot({ freshPage: true });
const all = (selector: string) => [...t.container().querySelectorAll<HTMLElement>(selector)];
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find(
    (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
  );
const click = (el: HTMLElement | undefined) => act(async () => el!.click());

function actionsThat(send: BlockActions["send"]): BlockActions {
  return { send, open: () => {} };
}

describe("code blocks", () => {
  const code = (n: number) => "```python\n" + Array.from({ length: n }, (_, i) => `x = ${i}`).join("\n");
  const draw = (text: string) => act(() => t.root().render(<RichMessage text={text} streaming />));

  test("a block typed out numbers its lines once it passes six, unless the reader chose", async () => {
    await draw(code(3));
    expect(all(".rich-code-num")).toHaveLength(0);
    await draw(code(10));
    expect(all(".rich-code-num")).toHaveLength(10);
    await click(button("Números de línea"));
    await draw(code(12));
    expect(all(".rich-code-num")).toHaveLength(0);
  });
});

function Panel({ children, onEscape }: { children: React.ReactNode; onEscape(): void }) {
  // The island closes its open panel on Escape with this same hook.
  useEscapeKey(true, onEscape);
  return <>{children}</>;
}

describe("image viewer", () => {
  test("Escape closes the viewer only; the next Escape reaches the panel", async () => {
    const closePanel = vi.fn();
    await act(() =>
      t.root().render(
        <Panel onEscape={closePanel}>
          <RichMessage text="![Gato](https://venno.es/gato.png)" />
        </Panel>,
      ),
    );
    const picture = t.container().querySelector("img")!;
    await act(async () => picture.dispatchEvent(new Event("load")));
    await click(picture);
    expect(document.querySelector(".rich-viewer")).not.toBeNull();
    const escape = () =>
      act(async () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    await escape();
    expect(document.querySelector(".rich-viewer")).toBeNull();
    expect(closePanel).not.toHaveBeenCalled();
    await escape();
    expect(closePanel).toHaveBeenCalledTimes(1);
  });
});

describe("forms", () => {
  const form =
    '```form\n{"title": "Viaje", "fields": [{"name": "destino", "label": "Destino", "default": "Roma"}]}\n```';
  const submit = () =>
    act(async () =>
      t
        .container()
        .querySelector("form")!
        .dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })),
    );
  const submitButton = () => t.container().querySelector<HTMLButtonElement>("button[type=submit]")!;

  test.each([
    ["goes at once", true, "Enviado"],
    ["is dropped by the chat", false, "Enviar"],
  ])("a form whose message %s", async (_, accepted, label) => {
    const send = vi.fn(async () => accepted);
    await act(() => t.root().render(<RichMessage text={form} actions={actionsThat(send)} />));
    await submit();
    expect(send).toHaveBeenCalledWith("Viaje\n- Destino: Roma");
    expect(submitButton().textContent).toBe(label);
    expect(submitButton().disabled).toBe(accepted);
  });

  test("a form typed out sends the starting values its fields show", async () => {
    const send = vi.fn(async () => true);
    const typed =
      '```form\n{"title": "Viaje", "fields": [{"name": "destino", "label": "Destino", "default": "Roma"}, ' +
      '{"name": "noches", "label": "Noches", "type": "slider", "min": 2}, ' +
      '{"name": "seguro", "label": "Seguro", "type": "checkbox"}]}\n```';
    const draw = (text: string) =>
      act(() => t.root().render(<RichMessage text={text} streaming actions={actionsThat(send)} />));
    await draw(typed.slice(0, typed.indexOf("[")));
    await draw(typed);
    expect(t.container().querySelector<HTMLInputElement>("input[aria-label=Destino]")!.value).toBe("Roma");
    await submit();
    expect(send).toHaveBeenCalledWith("Viaje\n- Destino: Roma\n- Noches: 2\n- Seguro: false");
  });

  test("a form held until a pending reply ends stays disabled and is not marked sent before", async () => {
    let release!: (sent: boolean) => void;
    const send = vi.fn(() => new Promise<boolean>((ok) => (release = ok)));
    await act(() => t.root().render(<RichMessage text={form} actions={actionsThat(send)} />));
    await submit();
    await submit();
    expect(send).toHaveBeenCalledTimes(1);
    expect(submitButton().disabled).toBe(true);
    expect(submitButton().textContent).toBe("Enviar");
    await act(async () => release(true));
    expect(submitButton().textContent).toBe("Enviado");
  });
});

describe("calendar", () => {
  test("an addition the web storage refuses shows its error and marks nothing added", async () => {
    // Fill the page's storage to its quota, as a real full storage would be.
    let k = 0;
    for (let size = 256 * 1024; size >= 1; size = Math.floor(size / 2)) {
      const chunk = "x".repeat(size);
      for (;;) {
        try {
          localStorage.setItem(`r${k}`, chunk);
          k++;
        } catch {
          break;
        }
      }
    }
    await act(() =>
      t
        .root()
        .render(
          <RichMessage text={'```calendar\n{"title": "Dentista", "date": "2026-11-20", "time": "10:30"}\n```'} />,
        ),
    );
    await click(button("Añadir"));
    await click(button("Sí"));
    const status = t.container().querySelector("[role=status]");
    expect(status?.textContent).toMatch(/\S/);
    expect(t.container().textContent).not.toContain("Añadido");
    expect(localStorage.getItem("venno.calendar")).toBeNull();
    // With room again the same button adds it.
    for (let i = 0; i < k; i++) localStorage.removeItem(`r${i}`);
    await click(button("Añadir"));
    await click(button("Sí"));
    expect(t.container().textContent).toContain("Añadido");
    expect(t.container().querySelector("[role=status]")).toBeNull();
    expect(JSON.parse(localStorage.getItem("venno.calendar")!)).toHaveLength(1);
  });
});
