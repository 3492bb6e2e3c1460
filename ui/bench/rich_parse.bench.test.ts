// parseRichText against marked's lexer on the same texts: one long reply,
// and every prefix of a shorter one as it is typed out frame by frame.
import { marked } from "marked";
import { test } from "vitest";
import { parseRichText } from "../src/registry/parse";
import { timeOf } from "./timing";

function reply(chars: number): string {
  const parts = [
    "## Resumen del análisis\n\nEl **rendimiento** mejora con `cache` y _buenas_ prácticas: ver [docs](https://venno.es/docs).\n",
    "- primero\n- segundo con $x^2$\n  - anidado\n1. uno\n2. dos\n",
    "| col | valor |\n|---|--:|\n| a | 1.200 |\n| b | 900 |\n",
    "```ts\nexport function suma(a: number, b: number) {\n  return a + b;\n}\n```\n",
    "> [!TIP] Usa atajos\n> de teclado\n\n---\n",
    "$$\n\\int_0^1 x\\,dx\n$$\n",
    "Texto normal con un enlace https://venno.es/x y ~~tachado~~ y ++subrayado++.\n\n",
  ];
  let text = "";
  for (let i = 0; text.length < chars; i++) text += parts[i % parts.length];
  return text.slice(0, chars);
}

test("rich_parse", () => {
  const long = reply(400_000);
  const typed = reply(20_000);
  const prefixes = (parse: (t: string) => unknown) => () => {
    for (let n = 200; n <= typed.length; n += 200) parse(typed.slice(0, n));
  };
  const cases: [string, () => void, () => void][] = [
    ["400,000-character reply", () => parseRichText(long), () => marked.lexer(long)],
    ["typed prefixes of 20,000", prefixes((t) => parseRichText(t, true)), prefixes((t) => marked.lexer(t))],
  ];
  for (const [name, ours, peer] of cases) {
    const a = timeOf(ours, 5);
    const b = timeOf(peer, 5);
    console.log(
      `rich_parse ${name}: parseRichText ${a.toFixed(1)} ms, marked.lexer ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)} (goal ≤ 1.5)`,
    );
  }
});
