import { act } from "react";
import { describe, expect, test } from "vitest";
import { RichMessage } from "../../../src/registry/RichMessage";
import { useTestRoot } from "../../support/reactRoot";

const t = useTestRoot();
const draw = (text: string, streaming = false) =>
  act(() => t.root().render(<RichMessage text={text} streaming={streaming} />));

describe("RichMessage", () => {
  test("a reply typed out keeps its finished blocks and redraws only the last", async () => {
    const intro = "# Plan\n\nPrimero **esto**.\n\n```python\nprint(1)";
    await draw(intro, true);
    const heading = t.container().querySelector("h1");
    const paragraph = t.container().querySelector(".rich-p");
    expect(paragraph?.textContent).toBe("Primero esto.");
    expect(t.container().querySelector("[title=Generando]")).not.toBeNull();
    await draw(intro + "\nprint(2)\n```", true);
    expect(t.container().querySelector("h1")).toBe(heading);
    expect(t.container().querySelector(".rich-p")).toBe(paragraph);
    expect(t.container().querySelector("[title=Generando]")).toBeNull();
  });

  test("text is text and links are buttons, never anchors", async () => {
    await draw('<img src=x onerror="alert(1)"> [sitio](https://venno.es) [malo](javascript:alert(1))');
    const container = t.container();
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector("button.rich-link")?.getAttribute("title")).toBe("https://venno.es/");
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  test("unusable JSON shows the invalid card with the raw text", async () => {
    await draw('```chart\n{"type": "bar", "datasets": [{"data": []}]}\n```\n```kpi\n{nope\n```');
    const cards = [...t.container().querySelectorAll(".rich-invalid-title")].map((e) => e.textContent);
    expect(cards[0]).toBe("No se pudo mostrar el gráfico: un conjunto de datos está vacío");
    expect(cards[1]).toMatch(/^No se pudo mostrar los indicadores: /);
  });
});
