// Draws one frame of the graph on a 2D canvas: glow, synapses, impulses,
// neurons and their labels.
import {
  labelText,
  matchesSearch,
  neighbourhood,
  nodeRadius,
  type Graph,
  type GraphNode,
  type Impulse,
  type View,
} from "./graph";

export interface Palette {
  ai: string;
  accent: string;
  ok: string;
}

export const defaultPalette: Palette = { ai: "#a78bfa", accent: "#7cc4ff", ok: "#34d399" };
export const GHOST_COLOUR = "#5b5b66";
const OTHER_COLOUR = "#d4d4d8";

export function nodeColour(node: GraphNode, palette: Palette): string {
  if (node.ghost) return GHOST_COLOUR;
  if (node.memory) return palette.ai;
  if (node.folder.startsWith("Venno Island")) return palette.accent;
  if (node.folder.startsWith("Diario")) return palette.ok;
  return OTHER_COLOUR;
}

/** The colour with an alpha, for gradients that fade it out. */
export function rgba(colour: string, alpha: number): string {
  const hex = colour.trim().match(/^#([0-9a-f]{3}|[0-9a-f]{6})$/i);
  if (hex) {
    const h = hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join("") : hex[1];
    const n = parseInt(h, 16);
    return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
  }
  const rgb = colour.match(/^rgba?\(\s*([\d.]+)[ ,]+([\d.]+)[ ,]+([\d.]+)/i);
  if (rgb) return `rgba(${rgb[1]},${rgb[2]},${rgb[3]},${alpha})`;
  return `rgba(212,212,216,${alpha})`;
}

export interface FrameState {
  view: View;
  hovered: GraphNode | null;
  selectedId: string | null;
  search: string;
  impulses: readonly Impulse[];
  palette: Palette;
}

// The control point that bends an edge sideways by 0.12 of its length.
function bend(a: GraphNode, b: GraphNode): { cx: number; cy: number } {
  const mx = (a.x + b.x) / 2;
  const my = (a.y + b.y) / 2;
  return { cx: mx - (b.y - a.y) * 0.12, cy: my + (b.x - a.x) * 0.12 };
}

function pointOnEdge(from: GraphNode, to: GraphNode, t: number): { x: number; y: number } {
  // The curve is bent the same way whichever end the impulse left.
  const [a, b, s] = from.id < to.id ? [from, to, t] : [to, from, 1 - t];
  const { cx, cy } = bend(a, b);
  const u = 1 - s;
  return { x: u * u * a.x + 2 * u * s * cx + s * s * b.x, y: u * u * a.y + 2 * u * s * cy + s * s * b.y };
}

function orderedEnds(a: GraphNode, b: GraphNode): [GraphNode, GraphNode] {
  return a.id < b.id ? [a, b] : [b, a];
}

export function drawFrame(ctx: CanvasRenderingContext2D, width: number, height: number, g: Graph, s: FrameState): void {
  const { view, palette } = s;
  const k = view.k;
  ctx.clearRect(0, 0, width, height);
  const glow = ctx.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2, 0.7 * Math.max(width, height));
  glow.addColorStop(0, "rgba(167,139,250,0.07)");
  glow.addColorStop(1, "rgba(167,139,250,0)");
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, width, height);

  ctx.save();
  ctx.translate(width / 2 + view.panX, height / 2 + view.panY);
  ctx.scale(k, k);

  const selected = s.selectedId ? (g.byId.get(s.selectedId) ?? null) : null;
  const focus = s.hovered ?? selected;
  const near = neighbourhood(g, focus);
  const focusColour = focus ? nodeColour(focus, palette) : "";
  const match = new Map<GraphNode, boolean>();
  for (const node of g.nodes) match.set(node, matchesSearch(node, s.search));

  for (const { a, b } of g.edges) {
    const [p, q] = orderedEnds(a, b);
    const { cx, cy } = bend(p, q);
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    ctx.quadraticCurveTo(cx, cy, q.x, q.y);
    if (focus && (a === focus || b === focus)) {
      ctx.strokeStyle = rgba(focusColour, 0.7);
      ctx.lineWidth = 1.4 / Math.sqrt(k);
    } else {
      const dim = focus !== null || (!match.get(a) && !match.get(b));
      ctx.strokeStyle = `rgba(255,255,255,${dim ? 0.03 : 0.1})`;
      ctx.lineWidth = 0.8 / Math.sqrt(k);
    }
    ctx.stroke();
  }

  for (const imp of s.impulses) {
    const { x, y } = pointOnEdge(imp.from, imp.to, imp.t);
    const colour = nodeColour(imp.from, palette);
    const spot = ctx.createRadialGradient(x, y, 0, x, y, 7);
    spot.addColorStop(0, rgba(colour, 0.9));
    spot.addColorStop(1, rgba(colour, 0));
    ctx.fillStyle = spot;
    ctx.beginPath();
    ctx.arc(x, y, 7, 0, Math.PI * 2);
    ctx.fill();
  }

  const fontPx = 11 / Math.max(0.8, k);
  ctx.textAlign = "center";
  ctx.textBaseline = "top";
  for (const node of g.nodes) {
    const r = nodeRadius(node);
    const colour = nodeColour(node, palette);
    const faded = (near !== null && !near.has(node)) || !match.get(node);
    ctx.globalAlpha = faded ? 0.18 : 1;
    if (!faded && !node.ghost) {
      const haloR = r * (3 + 2 * node.fire);
      const halo = ctx.createRadialGradient(node.x, node.y, 0, node.x, node.y, haloR);
      halo.addColorStop(0, rgba(colour, 0.35 + 0.4 * node.fire));
      halo.addColorStop(1, rgba(colour, 0));
      ctx.fillStyle = halo;
      ctx.beginPath();
      ctx.arc(node.x, node.y, haloR, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.beginPath();
    ctx.arc(node.x, node.y, r, 0, Math.PI * 2);
    if (node.ghost) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1 / k;
      ctx.stroke();
    } else {
      const sphere = ctx.createRadialGradient(node.x - r / 3, node.y - r / 3, 0, node.x, node.y, r);
      sphere.addColorStop(0, "#ffffff");
      sphere.addColorStop(1, colour);
      ctx.fillStyle = sphere;
      ctx.fill();
    }
    if (node === selected) {
      ctx.beginPath();
      ctx.arc(node.x, node.y, r + 3 / k, 0, Math.PI * 2);
      ctx.strokeStyle = "#ffffff";
      ctx.lineWidth = 1.2 / k;
      ctx.stroke();
    }
    const hovered = node === s.hovered;
    const labelled =
      hovered ||
      (near?.has(node) ?? false) ||
      (s.search !== "" && match.get(node)) ||
      k > 1.35 ||
      (!node.ghost && node.deg >= 6);
    if (labelled && !faded) {
      ctx.font = `${hovered ? 600 : 400} ${fontPx}px system-ui, sans-serif`;
      ctx.fillStyle = "rgba(244,244,245,0.9)";
      ctx.fillText(labelText(node.title), node.x, node.y + r + 3 / k);
    }
    ctx.globalAlpha = 1;
  }
  ctx.restore();
}
