// The vault as a graph of neurons (notes) and synapses (links): building it
// from a scan, the force simulation, impulses along the links, hit testing
// and zoom. Pure functions over plain records; the clock and the random
// source come from the caller, so a seeded run repeats exactly.
import { isMemoryNote, type NoteInfo } from "../../registry/notes";

export type Random = () => number;

export interface GraphNode {
  /** A note id, or "ghost:" and a missing link target in lower case. */
  id: string;
  title: string;
  folder: string;
  ghost: boolean;
  memory: boolean;
  x: number;
  y: number;
  vx: number;
  vy: number;
  deg: number;
  fixed: boolean;
  fire: number;
}

export interface GraphEdge {
  a: GraphNode;
  b: GraphNode;
}

export interface Graph {
  nodes: GraphNode[];
  edges: GraphEdge[];
  byId: Map<string, GraphNode>;
  /** Edges by node, both ends listed. */
  around: Map<GraphNode, GraphEdge[]>;
  energy: number;
}

export const GHOST_PREFIX = "ghost:";
export const MIN_ENERGY = 0.004;
const CUTOFF = 400;
const CUTOFF2 = CUTOFF * CUTOFF;

function baseName(link: string): string {
  const last = link.split("/").pop() ?? link;
  return last.replace(/\.md$/i, "").toLowerCase();
}

function newNode(
  id: string,
  title: string,
  folder: string,
  ghost: boolean,
  memory: boolean,
  random: Random,
): GraphNode {
  const angle = random() * Math.PI * 2;
  const radius = 60 + random() * 160;
  return {
    id,
    title,
    folder,
    ghost,
    memory,
    x: Math.cos(angle) * radius,
    y: Math.sin(angle) * radius,
    vx: 0,
    vy: 0,
    deg: 0,
    fixed: false,
    fire: 0,
  };
}

/** The graph of a scan; nodes of the previous graph keep their places. */
export function buildGraph(notes: readonly NoteInfo[], previous: Graph | null, random: Random): Graph {
  const nodes: GraphNode[] = [];
  const byId = new Map<string, GraphNode>();
  const reuse = (fresh: GraphNode): GraphNode => {
    const old = previous?.byId.get(fresh.id);
    if (old) {
      fresh.x = old.x;
      fresh.y = old.y;
      fresh.vx = old.vx;
      fresh.vy = old.vy;
      fresh.fire = old.fire;
    }
    nodes.push(fresh);
    byId.set(fresh.id, fresh);
    return fresh;
  };
  const byTitle = new Map<string, GraphNode>();
  for (const note of notes) {
    if (byId.has(note.id)) continue;
    const node = reuse(newNode(note.id, note.title, note.folder, false, isMemoryNote(note), random));
    const key = note.title.toLowerCase();
    if (!byTitle.has(key)) byTitle.set(key, node);
  }
  const edges: GraphEdge[] = [];
  const around = new Map<GraphNode, GraphEdge[]>();
  const joined = new Set<string>();
  for (const note of notes) {
    const from = byId.get(note.id)!;
    for (const link of note.links) {
      let to = byTitle.get(baseName(link));
      if (!to) {
        const ghostId = GHOST_PREFIX + link.toLowerCase();
        to = byId.get(ghostId) ?? reuse(newNode(ghostId, link, "", true, false, random));
      }
      if (to === from) continue;
      const pair = from.id < to.id ? from.id + "\n" + to.id : to.id + "\n" + from.id;
      if (joined.has(pair)) continue;
      joined.add(pair);
      const edge = { a: from, b: to };
      edges.push(edge);
      from.deg += 1;
      to.deg += 1;
      for (const end of [from, to]) {
        const list = around.get(end);
        if (list) list.push(edge);
        else around.set(end, [edge]);
      }
    }
  }
  return { nodes, edges, byId, around, energy: 1 };
}

/** Total links as the legend counts them: every note's number of links. */
export function linkCount(notes: readonly NoteInfo[]): number {
  return notes.reduce((sum, n) => sum + n.links.length, 0);
}

function repel(a: GraphNode, b: GraphNode, strength: number, random: Random): void {
  let dx = b.x - a.x;
  let dy = b.y - a.y;
  let d2 = dx * dx + dy * dy;
  if (d2 < 1) {
    dx = random() - 0.5;
    dy = random() - 0.5;
    d2 = 1;
  } else if (d2 > CUTOFF2) {
    return;
  }
  const d = Math.sqrt(dx * dx + dy * dy) || 1;
  const f = strength / d2 / d;
  a.vx -= dx * f;
  a.vy -= dy * f;
  b.vx += dx * f;
  b.vy += dy * f;
}

/** Repulsion of every pair, the plain way: the reference the grid must match. */
export function repelAllPairs(nodes: readonly GraphNode[], strength: number, random: Random): void {
  for (let i = 0; i < nodes.length; i++)
    for (let j = i + 1; j < nodes.length; j++) repel(nodes[i], nodes[j], strength, random);
}

// Half of a cell's eight neighbours; each pair of neighbouring cells is met
// from one side only.
const FORWARD_CELLS = [
  [1, -1],
  [1, 0],
  [1, 1],
  [0, 1],
] as const;

/**
 * Repulsion through cells of the cut-off's size: a pair farther apart than
 * the cut-off feels nothing, and such a pair never shares a cell or touches
 * a neighbouring one, so the pairs skipped are exactly those. Positions and
 * forces live in flat arrays while the pairs are summed.
 */
export function repelByGrid(nodes: readonly GraphNode[], strength: number, random: Random): void {
  const n = nodes.length;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  const cellX = new Int32Array(n);
  const cellY = new Int32Array(n);
  // Each cell's nodes as a chain: the cell's first index, then next[] on.
  const first = new Map<number, number>();
  const next = new Int32Array(n);
  // Two 21-bit halves in one number: safe for any coordinate the clamped steps reach.
  const key = (cx: number, cy: number) => (cx + 0x100000) * 0x200000 + (cy + 0x100000);
  for (let i = n - 1; i >= 0; i--) {
    const x = nodes[i].x;
    const y = nodes[i].y;
    xs[i] = x;
    ys[i] = y;
    const cx = Math.floor(x / CUTOFF);
    const cy = Math.floor(y / CUTOFF);
    cellX[i] = cx;
    cellY[i] = cy;
    const k = key(cx, cy);
    next[i] = first.get(k) ?? -1;
    first.set(k, i);
  }
  // Each pair once: the rest of its own cell's chain (which runs in rising
  // index), then four of the eight neighbouring cells, whose mirror images
  // reach the other four from the far side.
  const pull = (i: number, j: number): void => {
    let dx = xs[j] - xs[i];
    let dy = ys[j] - ys[i];
    let d2 = dx * dx + dy * dy;
    if (d2 > CUTOFF2) return;
    if (d2 < 1) {
      dx = random() - 0.5;
      dy = random() - 0.5;
      d2 = 1;
    }
    const f = strength / d2 / (Math.sqrt(dx * dx + dy * dy) || 1);
    const px = dx * f;
    const py = dy * f;
    fx[i] -= px;
    fy[i] -= py;
    fx[j] += px;
    fy[j] += py;
  };
  for (let i = 0; i < n; i++) {
    for (let j = next[i]; j >= 0; j = next[j]) pull(i, j);
    for (const [ox, oy] of FORWARD_CELLS)
      for (let j = first.get(key(cellX[i] + ox, cellY[i] + oy)) ?? -1; j >= 0; j = next[j]) pull(i, j);
  }
  for (let i = 0; i < n; i++) {
    nodes[i].vx += fx[i];
    nodes[i].vy += fy[i];
  }
}

/** One step of the simulation; false once it has settled. */
export function simStep(g: Graph, random: Random, repelPairs = repelByGrid): boolean {
  if (g.energy < MIN_ENERGY) return false;
  const e = g.energy;
  const n = g.nodes.length;
  const k = 2600 / Math.max(1, Math.sqrt(n / 30));
  repelPairs(g.nodes, k * e, random);
  for (const { a, b } of g.edges) {
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const d = Math.sqrt(dx * dx + dy * dy) || 1;
    const rest = 70 + Math.min(60, 2 * (a.deg + b.deg));
    const f = ((d - rest) * 0.018 * e) / d;
    a.vx += dx * f;
    a.vy += dy * f;
    b.vx -= dx * f;
    b.vy -= dy * f;
  }
  for (const node of g.nodes) {
    node.vx -= node.x * 0.006 * e;
    node.vy -= node.y * 0.006 * e;
    if (node.fixed) {
      node.vx = 0;
      node.vy = 0;
      continue;
    }
    node.vx *= 0.82;
    node.vy *= 0.82;
    node.x += Math.max(-30, Math.min(30, node.vx));
    node.y += Math.max(-30, Math.min(30, node.vy));
  }
  g.energy *= 0.992;
  return true;
}

// ---- view: hit test and zoom -----------------------------------------------------------

export interface View {
  panX: number;
  panY: number;
  k: number;
}

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 4;

export function nodeRadius(node: GraphNode): number {
  return (node.ghost ? 2.6 : 3.6 + 2.1 * Math.sqrt(node.deg)) * (1 + 0.35 * node.fire);
}

/** Graph units of a point on the canvas (pixels from its top left). */
export function toGraph(view: View, width: number, height: number, px: number, py: number): { x: number; y: number } {
  return { x: (px - width / 2 - view.panX) / view.k, y: (py - height / 2 - view.panY) / view.k };
}

/** The node nearest the point within its radius and 6 pixels more. */
export function hitTest(g: Graph, x: number, y: number, k: number): GraphNode | null {
  let best: GraphNode | null = null;
  let bestD = Infinity;
  for (const node of g.nodes) {
    const d = Math.hypot(node.x - x, node.y - y);
    if (d <= nodeRadius(node) + 6 / k && d < bestD) {
      best = node;
      bestD = d;
    }
  }
  return best;
}

/** Zooms by a wheel delta keeping the point under the pointer in place. */
export function zoomAt(view: View, width: number, height: number, px: number, py: number, delta: number): View {
  const k = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, view.k * Math.exp(-0.0015 * delta)));
  const at = toGraph(view, width, height, px, py);
  return { k, panX: px - width / 2 - at.x * k, panY: py - height / 2 - at.y * k };
}

// ---- impulses -------------------------------------------------------------------------

export interface Impulse {
  from: GraphNode;
  to: GraphNode;
  t: number;
  speed: number;
}

export interface ImpulseState {
  list: Impulse[];
  /** Time gathered towards the next impulse, ms. */
  wait: number;
}

export const MAX_IMPULSES = 80;

/**
 * Advances the impulses by dt ms and starts new ones: every 90 ms from the
 * focus along its edges, else every 420 ms on a random edge. An impulse that
 * arrives sets its target's fire to 1.
 */
export function stepImpulses(state: ImpulseState, g: Graph, focus: GraphNode | null, dt: number, random: Random): void {
  const kept: Impulse[] = [];
  for (const imp of state.list) {
    imp.t += imp.speed * dt;
    if (imp.t >= 1) imp.to.fire = 1;
    else kept.push(imp);
  }
  state.list = kept;
  if (g.edges.length === 0) return;
  const every = focus ? 90 : 420;
  state.wait += dt;
  while (state.wait >= every) {
    state.wait -= every;
    if (state.list.length >= MAX_IMPULSES) continue;
    let from: GraphNode;
    let to: GraphNode;
    if (focus) {
      const edges = g.around.get(focus);
      if (!edges?.length) continue;
      const edge = edges[Math.floor(random() * edges.length)];
      from = focus;
      to = edge.a === focus ? edge.b : edge.a;
    } else {
      const edge = g.edges[Math.floor(random() * g.edges.length)];
      [from, to] = random() < 0.5 ? [edge.a, edge.b] : [edge.b, edge.a];
    }
    state.list.push({ from, to, t: 0, speed: 0.0009 + random() * 0.0008 });
  }
}

/** Fire fades by dt / 600 per frame. */
export function coolDown(g: Graph, dt: number): void {
  for (const node of g.nodes) if (node.fire > 0) node.fire = Math.max(0, node.fire - dt / 600);
}

// ---- focus and search ------------------------------------------------------------------

/** The focus and every node joined to it. */
export function neighbourhood(g: Graph, focus: GraphNode | null): Set<GraphNode> | null {
  if (!focus) return null;
  const out = new Set<GraphNode>([focus]);
  for (const edge of g.around.get(focus) ?? []) {
    out.add(edge.a);
    out.add(edge.b);
  }
  return out;
}

export function matchesSearch(node: GraphNode, search: string): boolean {
  return !search || node.title.toLowerCase().includes(search.toLowerCase());
}

export function labelText(title: string): string {
  return title.length > 28 ? title.slice(0, 27) + "…" : title;
}
