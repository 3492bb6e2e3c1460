import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { readChart, readKpis, chartFileName } from "../../../src/registry/blocks/chartSpec";
import { splitDelimited, cellNumber, compareCells, toCsv } from "../../../src/registry/blocks/tableData";
import { buttonItems } from "../../../src/registry/blocks/buttonItems";
import { stripPrompts } from "../../../src/registry/blocks/TerminalBlock";
import { readEvents, eventStart, addToCalendar } from "../../../src/registry/blocks/calendarEvents";
import { mapPlace, tileOf, mapLink } from "../../../src/registry/blocks/mapPlace";
import { readForm, formMessage } from "../../../src/registry/blocks/formFields";
import { permissionLabel } from "../../../src/registry/blocks/PluginBlock";
import { transcriptLines } from "../../../src/registry/blocks/transcript";
import { imageDataFile } from "../../../src/registry/blocks/ImageViewer";
import { buildPreviewDocument, prepareComponent } from "../../../src/registry/previewDocument";
import { codePreviewSource } from "../../../src/registry/blocks/CodeBlock";
import { splitRows } from "../../../src/registry/highlight";
import { projectName, projectPreview, buildTree } from "../../../src/registry/blocks/projectTree";
import { memoryNoteId, memoryNoteText } from "../../../src/registry/notes";

const src = join(dirname(fileURLToPath(import.meta.url)), "../../../src");

/** The .ts and .tsx files under a folder, the generated preview runtime left out. */
function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "generated" ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) ? [path] : [];
  });
}

test("raw markup reaches the page through one module only", () => {
  const offenders = sourceFiles(src)
    .filter((path) =>
      /innerhtml|outerhtml|insertadjacenthtml|createcontextualfragment/i.test(readFileSync(path, "utf8")),
    )
    .map((path) => relative(src, path));
  expect(offenders).toEqual(["registry/markup.tsx"]);
});

test("the rich-content modules import one another without a cycle", () => {
  const folder = join(src, "registry");
  const files = new Set(sourceFiles(folder));
  const target = (from: string, spec: string) =>
    ["", ".ts", ".tsx", "/index.ts"].map((end) => resolve(dirname(from), spec) + end).find((p) => files.has(p));
  // Type-only imports count: they tie the modules together just the same.
  const imports = new Map(
    [...files].map((file) => [
      file,
      [...readFileSync(file, "utf8").matchAll(/from\s+"(\.[^"]+)"|import\(\s*"(\.[^"]+)"/g)]
        .map((m) => target(file, m[1] ?? m[2]))
        .filter((p) => p !== undefined),
    ]),
  );
  const cycles: string[][] = [];
  const path: string[] = [];
  const finished = new Set<string>();
  const visit = (file: string) => {
    const at = path.indexOf(file);
    if (at >= 0) return void cycles.push(path.slice(at).map((p) => relative(folder, p)));
    if (finished.has(file)) return;
    path.push(file);
    imports.get(file)!.forEach(visit);
    path.pop();
    finished.add(file);
  };
  files.forEach(visit);
  expect(cycles).toEqual([]);
});

describe("tables", () => {
  test("delimiters, quotes and blank rows", () => {
    expect(splitDelimited("a;b;c\n1,5;2;3", "csv")).toEqual([
      ["a", "b", "c"],
      ["1,5", "2", "3"],
    ]);
    expect(splitDelimited('x,y\n"a, ""b""",2\r\n , \n', "csv")).toEqual([
      ["x", "y"],
      ['a, "b"', "2"],
    ]);
    expect(splitDelimited("a,b\tc\n1,2\t3", "csv")).toEqual([
      ["a,b", "c"],
      ["1,2", "3"],
    ]);
    expect(splitDelimited("a,b", "tsv")).toEqual([["a,b"]]);
  });
  test("numbers as tables read them", () => {
    expect(cellNumber("1,5")).toBe(1.5);
    expect(cellNumber("1.200")).toBe(1200);
    expect(cellNumber("1.200,50 €")).toBe(1200.5);
    expect(cellNumber("12%")).toBe(12);
    expect(cellNumber("abc")).toBeNull();
    expect(["1.200", "900"].sort(compareCells)).toEqual(["900", "1.200"]);
    expect(["item 10", "item 9"].sort(compareCells)).toEqual(["item 9", "item 10"]);
    expect(toCsv(["a", "b"], [['x"y', "1;2"]])).toBe('\ufeffa,b\r\n"x""y","1;2"');
  });
});

describe("charts and key figures", () => {
  test.each([
    [{}, 'faltan "datasets" con datos'],
    [{ datasets: [{ data: [] }] }, "un conjunto de datos está vacío"],
    [{ datasets: [{ data: [1, "2"] }] }, "hay valores que no son números"],
    [{ series: [{ data: [{ x: 1, y: Infinity }] }] }, "hay valores que no son números"],
  ])("%j is refused", (spec, error) => {
    expect(readChart(spec)).toEqual({ ok: false, error });
  });
  test("defaults: bar, named series, palette colours, donut", () => {
    const c = readChart({ type: "Donut", data: [1, 2] });
    expect(c.ok && c.spec).toMatchObject({ type: "doughnut", datasets: [{ label: "Serie 1", color: "#7cc4ff" }] });
    expect(chartFileName("Ventas 2026 (€)")).toBe("Ventas_2026_.png");
    expect(chartFileName("")).toBe("grafico.png");
  });
  test("KPIs need label and value; deltas read commas", () => {
    expect(readKpis([{ label: "A" }])).toEqual({ ok: false, error: 'cada KPI necesita "label" y "value"' });
    const k = readKpis({ items: [{ label: "A", value: 3, delta: "-2,5%" }] });
    expect(k.ok && k.items[0].delta).toBe(-2.5);
  });
});

describe("buttons", () => {
  test("lists, objects, fragments and plain lines", () => {
    expect(buttonItems('[{"label": "Sí"}, {"label": " "}]')).toEqual([
      { label: "Sí", action: undefined, value: undefined, style: undefined },
    ]);
    expect(buttonItems("Sí\nNo").map((b) => b.label)).toEqual(["Sí", "No"]);
    expect(buttonItems('{"buttons":[{"label":"A","action":"open","value":"terminal"}]}')[0]).toMatchObject({
      action: "open",
    });
    expect(
      buttonItems('{"label": "Uno", "action": "copy", "value": "x"} roto {"label": "Dos"}').map((b) => b.label),
    ).toEqual(["Uno", "Dos"]);
    expect(buttonItems(Array.from({ length: 12 }, (_, i) => `- Opción ${i}`).join("\n"))).toHaveLength(8);
  });
  test("terminal prompts are removed from copies", () => {
    expect(stripPrompts("PS C:\\> dir\n$ ls -la\n> echo\nsalida")).toBe("dir\nls -la\necho\nsalida");
  });
});

describe("forms, calendar, maps, plugins", () => {
  test("forms keep 20 fields and send one message", () => {
    const form = readForm({ fields: Array.from({ length: 25 }, (_, i) => ({ name: "c" + i, label: "Campo " + i })) });
    expect(form.fields).toHaveLength(20);
    const f = readForm([
      { label: "Nivel", type: "slider", min: 3 },
      { type: "checkbox", label: "Acepto" },
    ]);
    expect(f.fields.map((x) => [x.key, x.initial])).toEqual([
      ["f0", 3],
      ["f1", false],
    ]);
    expect(formMessage("", f.fields, { f0: 5, f1: true })).toBe("Formulario\n- Nivel: 5\n- Acepto: true");
  });
  test("events without title or date are dropped; an untimed event is all day at local midnight", () => {
    const events = readEvents([
      { title: "A", date: "2026-11-20" },
      { title: "B", date: "20/11/2026" },
      { date: "2026-01-01" },
    ]);
    expect(events.map((e) => e.title)).toEqual(["A"]);
    expect(eventStart(events[0]).getTime()).toBe(new Date(2026, 10, 20, 0, 0).getTime());
    localStorage.setItem("venno.calendar", "roto");
    addToCalendar([...events, { ...events[0], time: "09:30" }], 1000);
    expect(JSON.parse(localStorage.getItem("venno.calendar")!)).toEqual([
      { id: "ai-1000-0", title: "A", start: new Date(2026, 10, 20).getTime(), allDay: true },
      { id: "ai-1000-1", title: "A", start: new Date(2026, 10, 20, 9, 30).getTime(), allDay: false },
    ]);
  });
  test.each(["Europe/Madrid", "America/Los_Angeles"])("an untimed event starts at local midnight in %s", (tz) => {
    const saved = process.env.TZ;
    process.env.TZ = tz;
    try {
      const start = eventStart(readEvents({ events: [{ title: "Día", date: "2026-03-29" }] })[0]);
      expect([start.getFullYear(), start.getMonth(), start.getDate(), start.getHours(), start.getMinutes()]).toEqual([
        2026, 2, 29, 0, 0,
      ]);
      const timed = eventStart(readEvents({ title: "Cita", date: "2026-03-29", time: "02:30" })[0]);
      expect(timed.getDate()).toBe(29);
    } finally {
      process.env.TZ = saved;
    }
  });

  test("maps: tiles, limits and the search", () => {
    expect(mapPlace({ lat: 86, lon: 0, place: "Polo" })).toMatchObject({ point: null, place: "Polo" });
    expect(mapPlace({ lat: 40, lng: -3, zoom: 40 }).zoom).toBe(17);
    const tile = tileOf(0, 0, 2);
    expect(tile.url).toBe("https://tile.openstreetmap.org/2/2/2.png");
    expect([tile.dx, tile.dy]).toEqual([0, 0]);
    expect(mapLink(null, "Plaza Mayor", 14)).toBe("https://www.openstreetmap.org/search?query=Plaza%20Mayor");
    expect(mapLink({ lat: 1, lon: 2 }, "", 5)).toBe("https://www.openstreetmap.org/?mlat=1&mlon=2#map=5/1/2");
    expect(permissionLabel("fs.write")).toBe("fs.write (no permitido)");
  });
  test("transcripts and image data names", () => {
    expect(transcriptLines("[0:05] hola\n1:02:03 adiós\nsin hora")).toEqual([
      { t: 5, text: "hola" },
      { t: 3723, text: "adiós" },
      { t: null, text: "sin hora" },
    ]);
    expect(
      transcriptLines([
        { time: "0:10", text: "a" },
        { t: 3, text: "b" },
      ]).map((l) => l.t),
    ).toEqual([10, 3]);
    expect(imageDataFile("data:image/svg+xml;base64,AAA")).toEqual({ name: "imagen.svg", base64: "AAA" });
    expect(imageDataFile("data:image/jpeg;base64,BBB").name).toBe("imagen.jpg");
  });
});

describe("previews and projects", () => {
  test("documents: scripts cannot end their element; pages get the error script and sheets", () => {
    const doc = buildPreviewDocument({ css: ["p{}"], js: ["x = '</SCRIPT><b>'"], html: "<p>hola</p>" });
    expect(doc).toContain("<\\/SCRIPT><b>");
    expect(doc.indexOf("<style>p{}</style>")).toBeLessThan(doc.indexOf("</head>"));
    expect(doc.lastIndexOf("<script>x")).toBeLessThan(doc.lastIndexOf("</body>"));
    const comp = buildPreviewDocument(
      { css: [], js: [], component: { code: 'const s = "</script>";', lang: "jsx" } },
      "RUNTIME",
    );
    expect(comp).not.toContain('"</script>"');
    expect(comp).toContain("\\u003c/script>");
    expect(buildPreviewDocument({ css: [], js: [], svg: "<svg/>" })).toContain("place-items:center");
  });
  test("component code loses its React imports and finds its component", () => {
    expect(prepareComponent('import React, { useState } from "react";\nexport default function Panel() {}')).toEqual({
      code: "function Panel() {}",
      name: "Panel",
    });
    expect(prepareComponent("const Tarjeta = () => null;\nexport default Tarjeta;").code).toContain(
      "const __Default = Tarjeta;",
    );
    expect(prepareComponent("export default () => null").name).toBe("App");
  });
  test("what a code block previews", () => {
    expect(codePreviewSource("css", "p{}", [], []).html).toContain("Texto de ejemplo");
    expect(codePreviewSource("xml", "<svg></svg>", [], []).svg).toBe("<svg></svg>");
    expect(codePreviewSource("html", "<p>", ["a"], ["b"])).toEqual({ css: ["a"], js: ["b"], html: "<p>" });
  });
  test("highlighted rows stay well-formed across line breaks", () => {
    expect(splitRows('<span class="a">x\ny</span>z\n')).toEqual([
      '<span class="a">x</span>',
      '<span class="a">y</span>z',
      "",
    ]);
  });
  test("project names, tree order and previews", () => {
    expect(projectName([{ path: "app/index.html" }, { path: "app\\style.css" }])).toBe("app");
    expect(projectName([{ path: "index.html" }, { path: "style.css" }])).toBe("proyecto");
    const files = [
      { path: "src/b.js", lang: "javascript", content: "", loading: false },
      { path: "a.css", lang: "css", content: "c", loading: false },
      { path: "src/App.jsx", lang: "jsx", content: "j", loading: false },
    ];
    const tree = buildTree(files);
    expect(tree.folders.map((f) => f.name)).toEqual(["src"]);
    expect(tree.folders[0].files.map((f) => f.name)).toEqual(["App.jsx", "b.js"]);
    expect(projectPreview(files)).toEqual({ css: ["c"], js: [], component: { code: "j", lang: "jsx" } });
  });
});

describe("memory notes", () => {
  test("ids and text", () => {
    const now = new Date("2026-05-04T10:20:30Z");
    expect(memoryNoteId('a/b:c*?"<>|#^[x]', now)).toBe("Memoria IA/a b c x.md");
    expect(memoryNoteId("///", now)).toBe("Memoria IA/Recuerdo 2026-05-04.md");
    expect(memoryNoteText({ title: "T", content: " c ", links: ["[[X]]"], tags: ["a b!"] }, now)).toBe(
      "---\ntipo: recuerdo\ncreado: 2026-05-04 10:20\nfuente: Venno AI\n---\n# T\n\nc\n\nRelacionado: [[Memoria IA]] · [[X]]\n#memoria #ab\n",
    );
  });
});
