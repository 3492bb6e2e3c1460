// The canvas of the notes panel: the living graph, with the pointer to hover,
// select, drag, pan and zoom, and a double click to open a note in Obsidian.
import { useEffect, useRef, useState } from "react";
import { useLatest } from "../../lib/useLatest";
import type { NoteInfo } from "../../registry/notes";
import { defaultPalette, drawFrame, type Palette } from "./draw";
import {
  buildGraph,
  coolDown,
  hitTest,
  MIN_ENERGY,
  simStep,
  stepImpulses,
  toGraph,
  zoomAt,
  type Graph,
  type GraphNode,
  type ImpulseState,
  type View,
} from "./graph";

export interface MemoryGraphProps {
  notes: readonly NoteInfo[];
  selectedId: string | null;
  search: string;
  level: "full" | "reduced" | "off";
  onSelect(id: string | null): void;
  onOpen(id: string): void;
}

interface Press {
  x: number;
  y: number;
  node: GraphNode | null;
  dragged: boolean;
  lastX: number;
  lastY: number;
}

function readPalette(el: Element): Palette {
  const style = getComputedStyle(el);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    ai: read("--ai", defaultPalette.ai),
    accent: read("--accent", defaultPalette.accent),
    ok: read("--ok", defaultPalette.ok),
  };
}

export function MemoryGraph({ notes, selectedId, search, level, onSelect, onOpen }: MemoryGraphProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const graph = useRef<Graph>(buildGraph([], null, Math.random));
  const view = useRef<View>({ panX: 0, panY: 0, k: 1 });
  const impulses = useRef<ImpulseState>({ list: [], wait: 0 });
  const press = useRef<Press | null>(null);
  const dirty = useRef(true);
  const [hovered, setHovered] = useState<GraphNode | null>(null);
  const [cursor, setCursor] = useState("grab");
  // What the frame loop reads, kept current without restarting it.
  const frameInputs = useLatest({ hovered, selectedId, search, level });
  const handlers = useLatest({ onSelect, onOpen });

  useEffect(() => {
    graph.current = buildGraph(notes, graph.current, Math.random);
    impulses.current.list = [];
    setHovered((h) => (h ? (graph.current.byId.get(h.id) ?? null) : null));
    dirty.current = true;
  }, [notes]);

  useEffect(() => {
    dirty.current = true;
  }, [hovered, selectedId, search, level]);

  useEffect(() => {
    const canvas = canvasRef.current!;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const palette = readPalette(canvas);
    let size = { w: 0, h: 0 };
    const resize = () => {
      const dpr = window.devicePixelRatio || 1;
      size = { w: canvas.clientWidth, h: canvas.clientHeight };
      canvas.width = Math.max(1, Math.round(size.w * dpr));
      canvas.height = Math.max(1, Math.round(size.h * dpr));
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      dirty.current = true;
    };
    resize();
    const observer = new ResizeObserver(resize);
    observer.observe(canvas);
    let last = performance.now();
    let raf = 0;
    const frame = (now: number) => {
      raf = requestAnimationFrame(frame);
      const dt = Math.min(64, Math.max(0, now - last));
      last = now;
      const g = graph.current;
      const inputs = frameInputs.current;
      const stepped = simStep(g, Math.random);
      const focus = inputs.hovered ?? (inputs.selectedId ? (g.byId.get(inputs.selectedId) ?? null) : null);
      if (inputs.level === "full") stepImpulses(impulses.current, g, focus, dt, Math.random);
      else impulses.current.list = [];
      const firing = g.nodes.some((n) => n.fire > 0);
      coolDown(g, dt);
      if (!stepped && !firing && impulses.current.list.length === 0 && !dirty.current) return;
      dirty.current = false;
      drawFrame(ctx, size.w, size.h, g, {
        view: view.current,
        hovered: inputs.hovered,
        selectedId: inputs.selectedId,
        search: inputs.search,
        impulses: impulses.current.list,
        palette,
      });
    };
    raf = requestAnimationFrame(frame);

    // Wheel zoom must be able to stop the page from scrolling: not passive.
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const rect = canvas.getBoundingClientRect();
      view.current = zoomAt(
        view.current,
        rect.width,
        rect.height,
        e.clientX - rect.left,
        e.clientY - rect.top,
        e.deltaY,
      );
      dirty.current = true;
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });

    const test = window.__VENNO_TEST__;
    if (test) {
      // Where a node is drawn, in the page's coordinates, for tests that click it.
      test.memory = {
        nodeAt(id: string) {
          const node = graph.current.byId.get(id);
          if (!node) return null;
          const rect = canvas.getBoundingClientRect();
          const v = view.current;
          return {
            x: rect.left + rect.width / 2 + v.panX + node.x * v.k,
            y: rect.top + rect.height / 2 + v.panY + node.y * v.k,
          };
        },
        settled: () => graph.current.energy < MIN_ENERGY,
      };
    }
    return () => {
      cancelAnimationFrame(raf);
      observer.disconnect();
      canvas.removeEventListener("wheel", onWheel);
      if (test) delete test.memory;
    };
  }, [frameInputs]);

  const pointAt = (e: { clientX: number; clientY: number }) => {
    const canvas = canvasRef.current!;
    const rect = canvas.getBoundingClientRect();
    const px = e.clientX - rect.left;
    const py = e.clientY - rect.top;
    return { px, py, ...toGraph(view.current, rect.width, rect.height, px, py) };
  };

  return (
    <>
      <canvas
        ref={canvasRef}
        className="mem-canvas"
        style={{ cursor }}
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture?.(e.pointerId);
          const p = pointAt(e);
          const node = hitTest(graph.current, p.x, p.y, view.current.k);
          if (node) {
            node.fixed = true;
            graph.current.energy = Math.max(graph.current.energy, 0.4);
          }
          press.current = { x: p.px, y: p.py, node, dragged: false, lastX: p.px, lastY: p.py };
          setCursor("grabbing");
        }}
        onPointerMove={(e) => {
          const p = pointAt(e);
          const held = press.current;
          if (!held) {
            const node = hitTest(graph.current, p.x, p.y, view.current.k);
            if (node !== hovered) {
              if (node) node.fire = 1;
              setHovered(node);
            }
            setCursor(node ? "pointer" : "grab");
            return;
          }
          if (!held.dragged && Math.hypot(p.px - held.x, p.py - held.y) > 3) held.dragged = true;
          if (held.dragged) {
            if (held.node) {
              held.node.x = p.x;
              held.node.y = p.y;
              graph.current.energy = Math.max(graph.current.energy, 0.3);
            } else {
              view.current = {
                ...view.current,
                panX: view.current.panX + p.px - held.lastX,
                panY: view.current.panY + p.py - held.lastY,
              };
            }
            dirty.current = true;
          }
          held.lastX = p.px;
          held.lastY = p.py;
        }}
        onPointerUp={(e) => {
          const held = press.current;
          press.current = null;
          if (!held) return;
          const over = hitTest(graph.current, pointAt(e).x, pointAt(e).y, view.current.k);
          setCursor(over ? "pointer" : "grab");
          if (held.node) {
            held.node.fixed = false;
            if (!held.dragged && !held.node.ghost) handlers.current.onSelect(held.node.id);
          } else if (!held.dragged) {
            handlers.current.onSelect(null);
          }
        }}
        onPointerCancel={() => {
          if (press.current?.node) press.current.node.fixed = false;
          press.current = null;
          setCursor("grab");
        }}
        onPointerLeave={() => {
          if (hovered) setHovered(null);
        }}
        onDoubleClick={(e) => {
          const p = pointAt(e);
          const node = hitTest(graph.current, p.x, p.y, view.current.k);
          if (node && !node.ghost) handlers.current.onOpen(node.id);
        }}
      />
      {hovered ? (
        <div className="mem-hover tiny">
          {hovered.title}
          {hovered.ghost ? " · sin nota" : ` · ${hovered.folder}`}
        </div>
      ) : null}
    </>
  );
}
