// One step of the notes graph against one d3-force tick (many-body and
// links) on the same graph of 2,000 notes and 3,000 links, from the same
// places: the notes panel's layout once it has spread out.
import { forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from "d3-force";
import { test } from "vitest";
import { buildGraph, simStep } from "../src/panels/memory/graph";
import type { NoteInfo } from "../src/registry/notes";
import { seeded } from "../tests/support/seeded";
import { timeOf } from "./timing";

test("memory_graph", () => {
  const random = seeded(11);
  const notes: NoteInfo[] = [];
  for (let i = 0; i < 2000; i++)
    notes.push({ id: `N${i}.md`, title: `N${i}`, folder: "", links: [], tags: [], size: 1, mtime: 0, excerpt: "" });
  let links = 0;
  while (links < 3000) {
    const a = Math.floor(random() * 2000);
    const b = Math.floor(random() * 2000);
    if (a === b || notes[a].links.includes(`N${b}`) || notes[b].links.includes(`N${a}`)) continue;
    notes[a].links.push(`N${b}`);
    links++;
  }
  const g = buildGraph(notes, null, random);
  for (let i = 0; i < 300; i++) {
    g.energy = 1;
    simStep(g, random);
  }
  type D3Node = SimulationNodeDatum & { id: string };
  const d3Nodes: D3Node[] = g.nodes.map((n) => ({ id: n.id, x: n.x, y: n.y, vx: 0, vy: 0 }));
  const d3Links = g.edges.map((e) => ({ source: e.a.id, target: e.b.id }));
  const sim = forceSimulation(d3Nodes)
    .force("charge", forceManyBody())
    .force(
      "link",
      forceLink(d3Links).id((d) => (d as D3Node).id),
    )
    .stop();

  const steps = 20;
  const ours =
    timeOf(() => {
      for (let i = 0; i < steps; i++) {
        g.energy = 1;
        simStep(g, random);
      }
    }, 5) / steps;
  const peer = timeOf(() => sim.tick(steps), 5) / steps;
  console.log(
    `memory_graph step, 2000 notes / ${g.edges.length} links: simStep ${ours.toFixed(2)} ms, d3-force tick ${peer.toFixed(2)} ms, ratio ${(ours / peer).toFixed(2)} (goal ≤ 1.5)`,
  );
});
