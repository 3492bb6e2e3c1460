// The avatar's looks: one entry per style, drawn in a 100 x 100 view box.

export type EyeShape = "pill" | "arc" | "block" | "sharp";

export interface AvatarStyle {
  id: string;
  name: string;
  description: string;
  eye: string;
  /** Colour of the glow around the eyes; null for none. */
  glow: string | null;
  shape: EyeShape;
  /** Colour of the glow around the whole figure, for the styles that have one. */
  aura: string | null;
}

export const avatarStyles: readonly AvatarStyle[] = [
  {
    id: "classic",
    name: "Clásico",
    description: "Minimalista, limpio y versátil",
    eye: "#0b0b0d",
    glow: null,
    shape: "pill",
    aura: null,
  },
  {
    id: "tech",
    name: "Tech",
    description: "Futurista y tecnológico",
    eye: "#ff3b3b",
    glow: "#ff3b3b",
    shape: "pill",
    aura: null,
  },
  {
    id: "liquid",
    name: "Liquid",
    description: "Traslúcido y moderno",
    eye: "#e9f7ff",
    glow: "#7cc8ff",
    shape: "pill",
    aura: "#1e7bff",
  },
  {
    id: "hoodie",
    name: "Hoodie",
    description: "Urbano y personal",
    eye: "#ffffff",
    glow: "#ffffff",
    shape: "pill",
    aura: null,
  },
  { id: "cat", name: "Cat", description: "Amigable y expresivo", eye: "#1a1a22", glow: null, shape: "arc", aura: null },
  {
    id: "space",
    name: "Space",
    description: "Explorador de ciencia ficción",
    eye: "#e6ecff",
    glow: "#9db4ff",
    shape: "pill",
    aura: null,
  },
  {
    id: "pixel",
    name: "Pixel",
    description: "Retro y digital",
    eye: "#b6ffb0",
    glow: "#39ff6a",
    shape: "block",
    aura: "#39ff6a",
  },
  {
    id: "fire",
    name: "Fire",
    description: "Dinámico y con carácter",
    eye: "#3a1405",
    glow: null,
    shape: "arc",
    aura: "#ff7a1a",
  },
  {
    id: "ice",
    name: "Ice",
    description: "Elegante y frío",
    eye: "#ffffff",
    glow: "#bfe6ff",
    shape: "sharp",
    aura: "#7cbff0",
  },
  {
    id: "glitch",
    name: "Glitch",
    description: "Digital, rebelde y único",
    eye: "#ffffff",
    glow: "#ff3bd4",
    shape: "block",
    aura: null,
  },
];

export function avatarStyleById(id: string): AvatarStyle {
  return avatarStyles.find((s) => s.id === id) ?? avatarStyles[0];
}

export const BODY_PATH = "M12,76 C10,44 28,20 50,20 C72,20 90,44 88,76 C87,85 76,88 50,88 C24,88 13,85 12,76 Z";

type Pt = [number, number];

// The body outline as cubic segments (start, control, control, end).
const BODY_SEGMENTS: [Pt, Pt, Pt, Pt][] = [
  [
    [12, 76],
    [10, 44],
    [28, 20],
    [50, 20],
  ],
  [
    [50, 20],
    [72, 20],
    [90, 44],
    [88, 76],
  ],
  [
    [88, 76],
    [87, 85],
    [76, 88],
    [50, 88],
  ],
  [
    [50, 88],
    [24, 88],
    [13, 85],
    [12, 76],
  ],
];

function bodyPolygon(steps = 24): Pt[] {
  const out: Pt[] = [];
  for (const [a, b, c, d] of BODY_SEGMENTS) {
    for (let i = 0; i < steps; i++) {
      const t = i / steps;
      const u = 1 - t;
      out.push([
        u * u * u * a[0] + 3 * u * u * t * b[0] + 3 * u * t * t * c[0] + t * t * t * d[0],
        u * u * u * a[1] + 3 * u * u * t * b[1] + 3 * u * t * t * c[1] + t * t * t * d[1],
      ]);
    }
  }
  return out;
}

const POLYGON = bodyPolygon();

/** Whether a point lies inside the body outline. */
export function insideBody(x: number, y: number): boolean {
  let inside = false;
  for (let i = 0, j = POLYGON.length - 1; i < POLYGON.length; j = i++) {
    const [xi, yi] = POLYGON[i];
    const [xj, yj] = POLYGON[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export interface PixelCell {
  x: number;
  y: number;
  edge: boolean;
}

let cells: readonly PixelCell[] | undefined;

/**
 * The pixel style's squares: every 6 px inside the outline; edge squares touch
 * the outside. Worked out when the pixel style is first drawn, not as the page
 * starts: over a hundred thousand steps of code that has not warmed up yet.
 */
export function pixelCells(): readonly PixelCell[] {
  if (cells) return cells;
  const step = 6;
  const inCell = (cx: number, cy: number) => insideBody(cx * step + 3, cy * step + 3);
  const found: PixelCell[] = [];
  for (let cy = 0; cy < 100 / step; cy++) {
    for (let cx = 0; cx < 100 / step; cx++) {
      if (!inCell(cx, cy)) continue;
      const edge = !inCell(cx - 1, cy) || !inCell(cx + 1, cy) || !inCell(cx, cy - 1) || !inCell(cx, cy + 1);
      found.push({ x: cx * step + 0.4, y: cy * step + 0.4, edge });
    }
  }
  cells = found;
  return cells;
}
