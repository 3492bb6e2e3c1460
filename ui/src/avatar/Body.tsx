// Each style's body and extras, drawn in the 100 x 100 view box behind the eyes.
import { memo } from "react";
import { BODY_PATH, pixelCells, type AvatarStyle } from "./styles";

function Gradient({ id, stops, cx = "40%", cy = "30%" }: { id: string; stops: string[]; cx?: string; cy?: string }) {
  return (
    <radialGradient id={id} cx={cx} cy={cy} r="75%">
      {stops.map((c, i) => (
        <stop key={i} offset={`${(i / (stops.length - 1)) * 100}%`} stopColor={c} />
      ))}
    </radialGradient>
  );
}

/** Body and its extras, drawn behind the eyes; the flame and glitch loops play at "full" with `ambient`. */
function BodyDrawing({
  style,
  uid,
  full,
  ambient,
}: {
  style: AvatarStyle;
  uid: string;
  full: boolean;
  ambient: boolean;
}) {
  const g = `${uid}-body`;
  const loop = full && ambient;
  switch (style.id) {
    case "tech":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#2b2b30", "#050506"]} />
          </defs>
          <path
            d="M14,60 C12,16 88,16 86,60"
            fill="none"
            stroke="#ff3b3b"
            strokeWidth={3.2}
            style={{ filter: "drop-shadow(0 0 2px #ff3b3b)" }}
          />
          <path d={BODY_PATH} fill={`url(#${g})`} />
          <rect x={5} y={48} width={11} height={22} rx={4} fill="#18181c" stroke="#ff3b3b" strokeWidth={1.4} />
          <rect x={84} y={48} width={11} height={22} rx={4} fill="#18181c" stroke="#ff3b3b" strokeWidth={1.4} />
        </>
      );
    case "liquid":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#8fd3ff", "#1e7bff", "#0a2f8c"]} />
          </defs>
          <path d={BODY_PATH} fill={`url(#${g})`} fillOpacity={0.82} stroke="rgba(220,240,255,0.7)" strokeWidth={1.2} />
          <ellipse cx={35} cy={34} rx={11} ry={5} fill="#fff" opacity={0.35} transform="rotate(-25 35 34)" />
          <circle cx={72} cy={72} r={3} fill="none" stroke="rgba(255,255,255,0.55)" strokeWidth={1} />
          <circle cx={78} cy={64} r={1.8} fill="none" stroke="rgba(255,255,255,0.5)" strokeWidth={0.9} />
        </>
      );
    case "hoodie":
      return (
        <>
          <path d="M5,84 C0,38 24,8 50,8 C76,8 100,38 95,84 C94,94 78,96 50,96 C22,96 6,94 5,84 Z" fill="#1b1b20" />
          <path d={BODY_PATH} fill="#0c0c0e" stroke="#e11d2e" strokeWidth={2.2} />
        </>
      );
    case "cat":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#ffffff", "#eceef2", "#b9bdc6"]} />
          </defs>
          <path d="M18,44 L16,12 L40,28 Z" fill="#c9b8ff" />
          <path d="M82,44 L84,12 L60,28 Z" fill="#c9b8ff" />
          <path d={BODY_PATH} fill={`url(#${g})`} />
          <ellipse cx={34} cy={33} rx={9} ry={4} fill="#fff" opacity={0.7} />
          <g stroke="#c9b8ff" strokeWidth={1.3} strokeLinecap="round">
            <line x1={4} y1={64} x2={22} y2={66} />
            <line x1={5} y1={72} x2={22} y2={70} />
            <line x1={96} y1={64} x2={78} y2={66} />
            <line x1={95} y1={72} x2={78} y2={70} />
          </g>
        </>
      );
    case "space": {
      const v = `${uid}-visor`;
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#ffffff", "#e6e9f0", "#b7bcc8"]} />
            <Gradient id={v} stops={["#2a2a6a", "#05051a"]} cx="45%" cy="35%" />
          </defs>
          <path d={BODY_PATH} fill={`url(#${g})`} />
          <circle cx={12} cy={58} r={4} fill="#ff3b3b" />
          <circle cx={88} cy={58} r={4} fill="#ff3b3b" />
          <ellipse cx={50} cy={58} rx={33} ry={28} fill={`url(#${v})`} />
          {[
            [30, 44],
            [68, 40],
            [74, 70],
            [26, 68],
            [56, 76],
            [44, 38],
          ].map(([x, y], i) => (
            <circle key={i} cx={x} cy={y} r={i % 2 ? 0.9 : 1.2} fill="#fff" opacity={0.85} />
          ))}
        </>
      );
    }
    case "pixel":
      return (
        <g fill="#39ff6a">
          {pixelCells().map((c, i) => (
            <rect key={i} x={c.x} y={c.y} width={5.2} height={5.2} opacity={c.edge ? 1 : 0.18} />
          ))}
        </g>
      );
    case "fire":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#ffb25a", "#ff7a1a", "#b8350a"]} />
          </defs>
          <path
            className={loop ? "av-flame" : undefined}
            d="M50,26 C40,18 42,8 47,0 C49,8 56,10 58,4 C64,14 62,22 50,26 Z"
            fill="#ffb347"
          />
          <path d={BODY_PATH} fill={`url(#${g})`} />
        </>
      );
    case "ice":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#d8f1ff", "#7cbff0", "#2f6fb3"]} />
          </defs>
          <g fill="#e6f6ff">
            <path d="M22,40 L16,24 L30,32 Z" />
            <path d="M33,28 L32,12 L42,23 Z" />
            <path d="M45,22 L50,6 L55,22 Z" />
            <path d="M58,23 L68,12 L67,28 Z" />
            <path d="M70,32 L84,24 L78,40 Z" />
            <path d="M82,52 L95,46 L88,60 Z" />
          </g>
          <path d={BODY_PATH} fill={`url(#${g})`} />
        </>
      );
    case "glitch": {
      const jump = (name: string) => (loop ? `av-glitch-${name}` : undefined);
      return (
        <>
          <path className={jump("a")} d={BODY_PATH} fill="none" stroke="#ff2bd6" strokeWidth={1.6} />
          <path className={jump("b")} d={BODY_PATH} fill="none" stroke="#00e5ff" strokeWidth={1.6} />
          <path d={BODY_PATH} fill="#14001a" />
          <rect className={jump("c")} x={20} y={40} width={26} height={2.2} fill="#ff2bd6" opacity={0.8} />
          <rect className={jump("d")} x={52} y={74} width={22} height={2} fill="#00e5ff" opacity={0.8} />
        </>
      );
    }
    default:
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#ffffff", "#eceef2", "#b9bdc6"]} />
          </defs>
          <path d={BODY_PATH} fill={`url(#${g})`} />
          <ellipse cx={34} cy={33} rx={9} ry={4} fill="#fff" opacity={0.7} />
        </>
      );
  }
}

/** The same drawing until the style or its loops change: the idle life re-renders the eyes often, never this. */
export const Body = memo(BodyDrawing);
