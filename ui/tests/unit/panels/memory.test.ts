// The notes operations against a fake vault, and the graph's pure parts:
// building, the seeded simulation, impulses, hit testing and zoom.
import { beforeEach, describe, expect, it } from "vitest";
import type { NoteInfo } from "../../../src/registry/notes";
import {
  buildGraph,
  hitTest,
  MIN_ENERGY,
  repelAllPairs,
  simStep,
  stepImpulses,
  toGraph,
  zoomAt,
  type Graph,
  type ImpulseState,
} from "../../../src/panels/memory/graph";
import { noteTitle, withoutFrontMatter } from "../../../src/panels/memory/NoteSheet";
import { freshPage, loadInHost } from "../../support/page";
import { seeded } from "../../support/seeded";

function note(id: string, partial: Partial<NoteInfo> = {}): NoteInfo {
  const slash = id.lastIndexOf("/");
  return {
    id,
    title: id.slice(slash + 1, -3),
    folder: slash < 0 ? "" : id.slice(0, slash),
    links: [],
    tags: [],
    size: 1,
    mtime: 1,
    excerpt: "",
    ...partial,
  };
}

async function notesInHost(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  freshPage();
  const { fake } = await loadInHost();
  Object.assign(fake.handlers, handlers);
  const notes = await import("../../../src/registry/notes");
  return { fake, notes };
}

const NOW = new Date("2026-05-04T10:20:30Z");
const ENOENT = "No such file or directory (os error 2)";

describe("memory notes", () => {
  beforeEach(() => freshPage());

  it("names a note made only of forbidden characters after today's date", async () => {
    const { notes } = await notesInHost({});
    expect(notes.memoryNoteId(' \\/:*?"<>|#^[] ', NOW)).toBe("Memoria IA/Recuerdo 2026-05-04.md");
    expect(notes.memoryNoteId("  Ideas:  para\tel  viaje ", NOW)).toBe("Memoria IA/Ideas para el viaje.md");
    expect(notes.memoryNoteId("ñ".repeat(90), NOW)).toBe(`Memoria IA/${"ñ".repeat(80)}.md`);
  });

  it("writes the note byte for byte, under a free name when the title is taken", async () => {
    const existing = new Set(["Memoria IA/Viaje.md", "Memoria IA/Viaje (2).md"]);
    const { fake, notes } = await notesInHost({
      memory_read: (args) => {
        if (existing.has(args.id as string)) return "ya existe";
        throw ENOENT;
      },
      memory_write: (args) => args.id,
    });
    fake.fail.vault_init = "Permission denied (os error 13)";
    const id = await notes.createMemoryNote(
      "/v",
      { title: "Viaje", content: "  Lisboa en mayo.  ", links: ["Plan"], tags: ["viajes"] },
      NOW,
    );
    expect(id).toBe("Memoria IA/Viaje (3).md");
    const write = fake.callsOf("memory_write");
    expect(write).toHaveLength(1);
    expect(write[0].args).toEqual({
      root: "/v",
      id: "Memoria IA/Viaje (3).md",
      content:
        "---\ntipo: recuerdo\ncreado: 2026-05-04 10:20\nfuente: Venno AI\n---\n# Viaje\n\nLisboa en mayo.\n\n" +
        "Relacionado: [[Memoria IA]] · [[Plan]]\n#memoria #viajes\n",
    });

    // Any other failure to read means something is there: it is not overwritten.
    existing.clear();
    fake.handlers.memory_read = (args) => {
      if (args.id === "Memoria IA/Raro.md") throw "La nota no es un archivo normal";
      throw ENOENT;
    };
    expect(await notes.createMemoryNote("/v", { title: "Raro", content: "x" }, NOW)).toBe("Memoria IA/Raro (2).md");

    // A vault that fails every read ends the search with an error, never writing.
    fake.handlers.memory_read = () => {
      throw "Command memory_read not found";
    };
    await expect(notes.createMemoryNote("/v", { title: "Nada", content: "x" }, NOW)).rejects.toMatch(
      /No hay un nombre libre/,
    );
    expect(fake.callsOf("memory_write")).toHaveLength(2);
  });

  it("summarises the newest memory notes within 6000 characters, without the index", async () => {
    const list: NoteInfo[] = [note("Memoria IA/Memoria IA.md", { mtime: 10_000, excerpt: "índice" })];
    for (let i = 0; i < 100; i++)
      list.push(
        note(`Memoria IA/Nota ${i}.md`, {
          mtime: i,
          excerpt: `${"texto ".repeat(20)}Relacionado: [[Memoria IA]]`,
          links: i % 2 ? ["A", "B", "C", "D", "E", "F"] : [],
        }),
      );
    list.push(note("Otra/Fuera.md", { mtime: 20_000 }));
    const { notes } = await notesInHost({ memory_scan: () => list });
    const summary = await notes.memorySummary("/v");
    expect(summary.length).toBeLessThanOrEqual(6000);
    expect(
      summary.startsWith("\n## Tu memoria (notas del vault, guardadas por el usuario o con su permiso)\n- Nota 99: "),
    ).toBe(true);
    expect(summary).toContain("- Nota 99: " + "texto ".repeat(19) + "texto (enlaces: A, B, C, D, E)\n");
    expect(summary).toContain("- Nota 98: " + "texto ".repeat(19) + "texto\n");
    expect(summary).not.toContain("índice");
    expect(summary).not.toContain("Fuera");
    expect(summary).not.toContain("Nota 0:");

    const { notes: failing } = await notesInHost({
      memory_scan: () => {
        throw "No existe la carpeta /v";
      },
    });
    expect(await failing.memorySummary("/v")).toBe("");
  });

  it("shows the note's title and its text without the front matter", () => {
    expect(noteTitle("Proyectos/Plan.MD")).toBe("Plan");
    expect(withoutFrontMatter("---\ntipo: x\n---\n# T\ntexto")).toBe("# T\ntexto");
    expect(withoutFrontMatter("texto\n---\nmás\n---")).toBe("texto\n---\nmás\n---");
    expect(withoutFrontMatter("---\nsin cierre")).toBe("---\nsin cierre");
  });
});

describe("memory graph", () => {
  it("joins links by title, shares one ghost per missing target and skips repeats", () => {
    const g = buildGraph(
      [
        note("A.md", { links: ["Falta", "Carpeta/Plan.md", "plan", "A"] }),
        note("B.md", { links: ["falta", "A"] }),
        note("Proyectos/Plan.md", { links: ["a"] }),
      ],
      null,
      seeded(1),
    );
    expect(g.nodes.map((n) => n.id).sort()).toEqual(["A.md", "B.md", "Proyectos/Plan.md", "ghost:falta"]);
    const ghost = g.byId.get("ghost:falta")!;
    expect(ghost.ghost).toBe(true);
    expect(ghost.title).toBe("Falta");
    expect(g.edges).toHaveLength(4);
    expect(g.byId.get("A.md")!.deg).toBe(3);
    expect(ghost.deg).toBe(2);
    for (const n of g.nodes) {
      const r = Math.hypot(n.x, n.y);
      expect(r).toBeGreaterThanOrEqual(60);
      expect(r).toBeLessThanOrEqual(220);
    }
    expect(g.energy).toBe(1);

    // A new scan keeps the places of the nodes that stay.
    g.byId.get("A.md")!.x = 999;
    const next = buildGraph([note("A.md"), note("C.md")], g, seeded(2));
    expect(next.byId.get("A.md")!.x).toBe(999);
    expect(next.edges).toHaveLength(0);
  });

  function webNotes(): NoteInfo[] {
    const list: NoteInfo[] = [];
    for (let i = 0; i < 60; i++)
      list.push(note(`N${i}.md`, { links: [`N${(i * 7) % 60}`, `N${(i + 1) % 60}`, `Falta ${i % 5}`] }));
    return list;
  }

  function web(random: () => number): Graph {
    return buildGraph(webNotes(), null, random);
  }

  /** A copy of the graph in the same state, to step it another way. */
  function copy(g: Graph): Graph {
    const twin = buildGraph(webNotes(), g, () => 0);
    twin.energy = g.energy;
    return twin;
  }

  /** Two copies of one state stepped through the grid and over every pair land in the same places. */
  function expectSameStep(byGrid: Graph, byPairs: Graph): void {
    simStep(byGrid, seeded(1));
    simStep(byPairs, seeded(1), repelAllPairs);
    for (let i = 0; i < byGrid.nodes.length; i++) {
      expect(byGrid.nodes[i].x).toBeCloseTo(byPairs.nodes[i].x, 9);
      expect(byGrid.nodes[i].y).toBeCloseTo(byPairs.nodes[i].y, 9);
    }
  }

  it("settles in about 690 steps, the grid giving what every pair gives", () => {
    const g = web(seeded(42));
    const random = seeded(7);
    let steps = 0;
    do {
      if (steps === 0 || steps === 50 || steps === 400) {
        // From the same state, one step through the grid and one over every pair.
        const byGrid = copy(g);
        const byPairs = copy(g);
        expectSameStep(byGrid, byPairs);
      }
      steps++;
    } while (simStep(g, random));
    expect(steps - 1).toBeGreaterThanOrEqual(680);
    expect(steps - 1).toBeLessThanOrEqual(700);
    expect(g.energy).toBeLessThan(MIN_ENERGY);
    // Settled: the graph neither flies apart nor collapses.
    const spread = Math.max(...g.nodes.map((n) => Math.hypot(n.x, n.y)));
    expect(spread).toBeGreaterThan(50);
    expect(spread).toBeLessThan(5000);
    // Spread far apart, most pairs lie beyond the cut-off: still the same step.
    const wide = copy(g);
    for (const n of wide.nodes) {
      n.x *= 8;
      n.y *= 8;
    }
    wide.energy = 1;
    expectSameStep(wide, copy(wide));
    // A held node stays where the pointer put it.
    const held = g.nodes[0];
    held.fixed = true;
    held.x = 123;
    g.energy = 0.4;
    simStep(g, random);
    expect(held.x).toBe(123);
  });

  it("sends impulses from the focus, at most 80, firing the node they reach", () => {
    const g = web(seeded(3));
    const focus = g.byId.get("N0.md")!;
    const state: ImpulseState = { list: [], wait: 0 };
    const random = seeded(9);
    stepImpulses(state, g, focus, 64, random);
    expect(state.list).toHaveLength(0);
    // A long frame would start 200; no more than 80 travel at once.
    stepImpulses(state, g, focus, 90 * 200, () => 0);
    expect(state.list).toHaveLength(80);
    expect(state.list.every((imp) => imp.from === focus && imp.speed === 0.0009)).toBe(true);
    const target = state.list[0].to;
    target.fire = 0;
    for (let i = 0; i < 30; i++) stepImpulses(state, g, null, 64, random);
    expect(target.fire).toBe(1);
  });

  it("hits the nearest node within reach and zooms about the pointer", () => {
    const g = buildGraph([note("A.md"), note("B.md")], null, seeded(5));
    const [a, b] = g.nodes;
    a.x = 0;
    a.y = 0;
    b.x = 8;
    b.y = 0;
    expect(hitTest(g, 3, 0, 1)).toBe(a);
    expect(hitTest(g, 6, 0, 1)).toBe(b);
    expect(hitTest(g, 0, 30, 1)).toBe(null);
    expect(hitTest(g, 0, 12, 0.5)).toBe(a); // 3.6 + 6 / 0.5 reaches further when zoomed out

    const view = { panX: 10, panY: -4, k: 1 };
    const before = toGraph(view, 600, 400, 450, 120);
    const zoomed = zoomAt(view, 600, 400, 450, 120, -300);
    expect(zoomed.k).toBeCloseTo(Math.exp(0.45), 10);
    const after = toGraph(zoomed, 600, 400, 450, 120);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
    expect(zoomAt(view, 600, 400, 0, 0, 1e6).k).toBe(0.25);
    expect(zoomAt(view, 600, 400, 0, 0, -1e6).k).toBe(4);
  });
});
