// @vitest-environment node
import { describe, expect, test } from "vitest";
import { safeUrl } from "../../../src/registry/safeUrl";
import { parseLenientJson } from "../../../src/registry/lenientJson";
import { decideBlockAction } from "../../../src/registry/actions";

describe("safeUrl", () => {
  test.each([
    ["https://venno.es/a b", true, "https://venno.es/a%20b"],
    ["  HTTPS://Venno.ES/x  ", false, "https://venno.es/x"],
    ["javascript:alert(1)", true, null],
    ["JaVaScRiPt:alert(1)", false, null],
    [" \tjavascript:alert(1)", false, null],
    ["java\nscript:alert(1)", false, null],
    ["data:text/html,<script>alert(1)</script>", true, null],
    ["data:text/html;base64,PHNjcmlwdD4=", true, null],
    ["http://venno.es", false, null],
    ["file:///etc/passwd", false, null],
    ["venno://island/index.html", false, null],
    ["//evil.example/x", false, null],
    ["/relativa", false, null],
    ["https://", false, null],
  ])("%s (images %s)", (text, images, expected) => {
    expect(safeUrl(text, images)).toBe(expected);
  });

  test("image data only when allowed, and only bounded", () => {
    const svg = "data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=";
    expect(safeUrl(svg, true)).toBe(svg);
    expect(safeUrl(svg, false)).toBe(null);
    expect(safeUrl("DATA:IMAGE/PNG;BASE64,AAAA", true)).toBe("DATA:IMAGE/PNG;BASE64,AAAA");
    expect(safeUrl("data:image/png,<svg onload=alert(1)>", true)).toBe(null);
    const huge = "data:image/png;base64," + "A".repeat(7_000_000);
    expect(safeUrl(huge, true)).toBe(null);
    expect(safeUrl("https://venno.es/" + "a".repeat(7_000_000))).toBe(null);
  });
});

describe("parseLenientJson", () => {
  test("standard, commented, trailing commas, and the error otherwise", () => {
    expect(parseLenientJson('{"a": [1, 2]}')).toEqual({ ok: true, value: { a: [1, 2] } });
    expect(parseLenientJson('{\n // nota\n "a": 1, // fin\n "u": "https://x.es",\n}')).toEqual({
      ok: true,
      value: { a: 1, u: "https://x.es" },
    });
    expect(parseLenientJson("[1, 2,]")).toEqual({ ok: true, value: [1, 2] });
    const bad = parseLenientJson("{nope}");
    expect(bad.ok).toBe(false);
    if (!bad.ok) expect(bad.error).not.toBe("");
  });
});

describe("button actions", () => {
  const exists = (id: string) => id === "terminal";
  test.each([
    [{ label: "Hola" }, { kind: "send", text: "Hola" }],
    [
      { label: "A", action: "send", value: "B" },
      { kind: "send", text: "B" },
    ],
    [
      { label: "T", action: "open", value: "terminal" },
      { kind: "open", id: "terminal" },
    ],
    [
      { label: "T", action: "open", value: "nada" },
      { kind: "note", note: 'No existe el panel "nada"' },
    ],
    [
      { label: "C", action: "copy", value: "x" },
      { kind: "copy", text: "x", note: "Copiado", ms: 1200 },
    ],
    [
      { label: "U", action: "url", value: "https://venno.es/p" },
      { kind: "confirm", question: "¿Abrir venno.es en el navegador?", url: "https://venno.es/p" },
    ],
    [
      { label: "U", action: "url", value: "javascript:alert(1)" },
      { kind: "note", note: "Enlace no seguro bloqueado" },
    ],
    [
      { label: "U", action: "url", value: "http://venno.es" },
      { kind: "note", note: "Enlace no seguro bloqueado" },
    ],
    [
      { label: "X", action: "run", value: "rm -rf /" },
      { kind: "note", note: "Acción no permitida" },
    ],
  ])("%j", (item, expected) => {
    expect(decideBlockAction(item, exists)).toEqual(expected);
  });
});
