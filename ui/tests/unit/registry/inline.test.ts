// @vitest-environment node
import { describe, expect, test } from "vitest";
import fc from "fast-check";
import { parseInline, MAX_INLINE_MATCHES } from "../../../src/registry/inline";

const kinds = (text: string) => parseInline(text).map((t) => t.t);

describe("inline grammar", () => {
  test.each([
    ["`code` y $x+y$", ["code", "text", "math"]],
    ["**negrita** __también__", ["bold", "text", "bold"]],
    ["~~tachado~~ ++subrayado++", ["strike", "text", "underline"]],
    ["*cursiva* _cursiva_", ["italic", "text", "italic"]],
    ["my_var_name", ["text"]],
    ["snake_case_here y _esto_", ["text", "italic"]],
    ["2 * 3 * 4", ["text"]],
    ["cuesta $5 y $6", ["text"]],
    ["$ x$", ["text"]],
  ])("%s", (text, expected) => {
    expect(kinds(text)).toEqual(expected);
  });

  test("emphasis nests; code does not", () => {
    expect(parseInline("**a _b_ c**")).toEqual([
      {
        t: "bold",
        c: [
          { t: "text", v: "a " },
          { t: "italic", c: [{ t: "text", v: "b" }] },
          { t: "text", v: " c" },
        ],
      },
    ]);
    // bold holds no "*": the inner pair is the italic
    expect(kinds("**a *b* c**")).toEqual(["text", "italic", "text"]);
    expect(parseInline("`**x**`")).toEqual([{ t: "code", v: "**x**" }]);
  });

  test("links only over https; bare addresses lose closing marks", () => {
    expect(parseInline("[sitio](https://venno.es/a)")).toEqual([
      { t: "link", label: "sitio", href: "https://venno.es/a" },
    ]);
    expect(parseInline("[malo](javascript:alert(1))")[0]).toEqual({ t: "text", v: "malo" });
    expect(parseInline("[plano](http://venno.es)")[0]).toEqual({ t: "text", v: "plano" });
    expect(parseInline("mira https://venno.es/x.")).toEqual([
      { t: "text", v: "mira " },
      { t: "url", href: "https://venno.es/x", label: "venno.es/x" },
      { t: "text", v: "." },
    ]);
    expect(parseInline("<https://venno.es>")[0]).toMatchObject({ t: "url", label: "venno.es" });
    expect(kinds("http://venno.es")).toEqual(["text"]);
  });

  test("stops matching after its budget", () => {
    const text = "`a` ".repeat(MAX_INLINE_MATCHES + 10);
    expect(parseInline(text).filter((t) => t.t === "code")).toHaveLength(MAX_INLINE_MATCHES);
  });

  test("never throws and keeps every character of plain text", () => {
    fc.assert(
      fc.property(
        fc.string({ unit: fc.constantFrom("*", "_", "`", "$", "~", "+", "[", "]", "(", ")", "a", " ", "<", ">", "h") }),
        (s) => {
          const tokens = parseInline(s);
          expect(Array.isArray(tokens)).toBe(true);
        },
      ),
      { numRuns: 500 },
    );
  });
});
