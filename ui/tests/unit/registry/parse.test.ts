// @vitest-environment node
import { describe, expect, test } from "vitest";
import fc from "fast-check";
import { parseRichText } from "../../../src/registry/parse";
import type { ListItem } from "../../../src/registry/types";

const types = (text: string, streaming = false) => parseRichText(text, streaming).map((b) => b.type);
const only = (text: string, streaming = false) => {
  const blocks = parseRichText(text, streaming);
  expect(blocks).toHaveLength(1);
  return blocks[0];
};

describe("fences", () => {
  test("an open fence is loading while streaming and ready once closed", () => {
    expect(only("```python\nprint(1)", true)).toMatchObject({ type: "CODE", state: "loading", content: "print(1)" });
    expect(only("```python\nprint(1)\n```", true)).toMatchObject({ type: "CODE", state: "ready" });
    expect(only("```python\nprint(1)", false).state).toBe("ready");
  });

  test.each([
    ["```json:data.json\n{}\n```", { type: "JSON", meta: { lang: "json" } }],
    ["```js:src/app.js\nx\n```", { type: "CODE", meta: { lang: "javascript", filename: "src/app.js" } }],
    ["```index.html\n<p>\n```", { type: "CODE", meta: { lang: "html", filename: "index.html", previewable: true } }],
    ['```ts title="a/b.ts"\nx\n```', { type: "CODE", meta: { lang: "typescript", filename: "a/b.ts" } }],
    ["```py main.py\nx\n```", { type: "CODE", meta: { lang: "python", filename: "main.py" } }],
    [
      "```\n// archivo: util/x.rs\nfn\n```",
      { type: "CODE", content: "fn", meta: { lang: "rust", filename: "util/x.rs" } },
    ],
    ["```xml\n<a/>\n```", { type: "CODE", meta: { lang: "xml", previewable: true } }],
    ["```svg\n<svg/>\n```", { type: "CODE", meta: { lang: "svg", previewable: true } }],
    ["```C++\nint\n```", { type: "CODE", meta: { lang: "cpp", previewable: false } }],
    ["```Mermaid\ngraph TD\n```", { type: "MERMAID" }],
    ["~~~csv\na,b\n~~~", { type: "TABLE", meta: { lang: "csv" } }],
    ["```recuerdo\n{}\n```", { type: "MEMORY" }],
  ])("%s", (text, expected) => {
    expect(only(text)).toMatchObject(expected);
  });

  test("a four-backtick fence is not closed by three", () => {
    const b = only("````md\n```js\nx\n```\n````");
    expect(b.content).toBe("```js\nx\n```");
  });

  test("one-line special blocks and JSON begun on the opening line", () => {
    expect(only('```buttons ["Sí","No"]```')).toMatchObject({ type: "BUTTON", content: '["Sí","No"]' });
    expect(only('```kpi {"items":\n[]}\n```').content).toBe('{"items":\n[]}');
  });
});

describe("projects and siblings", () => {
  test("two named fences with a paragraph between give one project where the first stood", () => {
    const blocks = parseRichText("Intro\n\n```html:app/index.html\n<p>\n```\nEntre medias\n```css:app/s.css\np{}\n```");
    expect(blocks.map((b) => b.type)).toEqual(["MARKDOWN", "PROJECT", "MARKDOWN"]);
    expect(blocks[1].id).toBe("1-PROJECT");
    expect(blocks[1].meta.files).toEqual([
      { path: "app/index.html", lang: "html", content: "<p>", loading: false },
      { path: "app/s.css", lang: "css", content: "p{}", loading: false },
    ]);
  });

  test("an html block gets the css and javascript of the same reply", () => {
    const blocks = parseRichText("```html\n<p>\n```\n```css\np{}\n```\n```js\nalert(1)\n```\n```scss\na{}\n```");
    expect(blocks[0].meta).toMatchObject({ siblingCss: ["p{}", "a{}"], siblingJs: ["alert(1)"] });
  });
});

describe("lines", () => {
  test("math: one line, several lines, unclosed while streaming", () => {
    expect(only("$$ x^2 $$")).toMatchObject({ type: "MATH", content: "x^2" });
    expect(only("$$\na+b\n=c $$")).toMatchObject({ type: "MATH", content: "a+b\n=c" });
    expect(only("$$\n\\frac{1}{2", true)).toMatchObject({ type: "MATH", state: "loading", content: "\\frac{1}{2" });
    expect(only("$$\n\\frac{1}{2", false).state).toBe("ready");
  });

  test("headings, dividers, quotes and callouts", () => {
    expect(only("#### Cuatro")).toMatchObject({ type: "HEADING", content: "Cuatro", meta: { level: 4 } });
    expect(types("##### cinco")).toEqual(["MARKDOWN"]);
    expect(types("***\n___\n---")).toEqual(["DIVIDER", "DIVIDER", "DIVIDER"]);
    expect(only("> a\n>b")).toMatchObject({ type: "QUOTE", content: "a\nb" });
    expect(only("> [!tip] Usa atajos\n>\n> y más")).toMatchObject({
      type: "NOTE",
      content: "Usa atajos\ny más",
      meta: { kind: "tip" },
    });
    expect(only("> [!Danger]\n> cuidado")).toMatchObject({ type: "ERROR", meta: { kind: "danger" } });
  });

  test("tables", () => {
    const b = only("| a | b | c |\n|:--|:--:|--:|\n| 1 | 2 | 3 |\nx | y");
    expect(b.meta).toEqual({
      header: ["a", "b", "c"],
      aligns: ["left", "center", "right"],
      rows: [
        ["1", "2", "3"],
        ["x", "y"],
      ],
    });
  });

  test("lists: nesting, continuations, checklists and order by the first marker", () => {
    const b = only("- uno\n  sigue\n  - dos\n\t- tres\n- cuatro");
    expect(b.type).toBe("LIST");
    const items = b.meta.items as ListItem[];
    expect(items.map((i) => i.text)).toEqual(["uno sigue", "cuatro"]);
    expect(items[0].children.map((i) => i.text)).toEqual(["dos", "tres"]);
    expect(only("- a\n1. b").meta.ordered).toBe(false);
    expect(only("1) a\n- b").meta.ordered).toBe(true);
    const check = only("- [ ] hacer\n- [X] hecho\n- normal");
    expect(check.type).toBe("CHECKLIST");
    expect((check.meta.items as ListItem[]).map((i) => i.checked)).toEqual([false, true, undefined]);
  });

  test("images: galleries join across one blank line only", () => {
    const one = "![a](https://x.es/a.png)";
    const two = "![b](https://x.es/b.png)";
    expect(only(`${one}\n\n${two}`)).toMatchObject({
      type: "IMAGE_GALLERY",
      meta: { images: [{ alt: "a" }, { alt: "b" }] },
    });
    expect(types(`${one}\n\n\n${two}`)).toEqual(["IMAGE", "IMAGE"]);
    expect(only("![x](http://x.es/a.png)")).toMatchObject({ type: "IMAGE", content: "", meta: { invalid: true } });
    expect(only("![x](data:image/png;base64,AAAA)")).toMatchObject({ content: "data:image/png;base64,AAAA" });
  });

  test("link lines by the address's ending", () => {
    expect(only("https://x.es/v/clip.MP4?x=1")).toMatchObject({ type: "VIDEO" });
    expect(only("<https://x.es/a.ogg>").type).toBe("AUDIO");
    expect(only("[Informe](https://x.es/docs/informe%20final.pdf)")).toMatchObject({
      type: "PDF",
      meta: { label: "Informe", name: "Informe" },
    });
    expect(only("https://x.es/docs/informe%20final.pdf").meta.name).toBe("informe final.pdf");
    expect(only("https://x.es/bad%E0%A4%A.docx").meta.name).toBe("bad%E0%A4%A.docx");
    expect(only("https://x.es/datos.xlsx").type).toBe("SPREADSHEET");
    expect(only("https://x.es/a.key").type).toBe("PRESENTATION");
    expect(only("https://x.es/a.iso").type).toBe("FILE");
    expect(only("https://x.es/").type).toBe("LINK");
    expect(only("[label](http://x.es/a.pdf)").type).toBe("MARKDOWN");
    expect(only("http://x.es/a.pdf").type).toBe("MARKDOWN");
  });
});

test("texts beyond 400,000 characters are cut", () => {
  const b = only("a".repeat(400_010));
  expect(b.content.length).toBe(400_000);
});

test("ids are the index and the type", () => {
  expect(parseRichText("# T\n\ntexto\n---").map((b) => b.id)).toEqual(["0-HEADING", "1-MARKDOWN", "2-DIVIDER"]);
});

test("any text parses without throwing, streamed or not", () => {
  const pieces = fc.constantFrom(
    "```",
    "~~~",
    "$$",
    "> [!note]",
    "|",
    "|--|",
    "- [x] ",
    "1. ",
    "![a](",
    "](https://a.es)",
    "\n",
    "\n\n",
    "  ",
    "\t",
    "`",
    "*",
    "_",
    "json:",
    "{",
    "[",
    "<https://",
    "# ",
    "---",
  );
  fc.assert(
    fc.property(fc.array(fc.oneof(pieces, fc.string()), { maxLength: 40 }), fc.boolean(), (parts, streaming) => {
      const blocks = parseRichText(parts.join(""), streaming);
      for (const b of blocks) expect(typeof b.content).toBe("string");
    }),
    { numRuns: 400 },
  );
});
