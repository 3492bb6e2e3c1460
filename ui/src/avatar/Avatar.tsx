// The assistant's little character: a body per style, eyes that follow a look,
// blink and change with the expression, and a few moves of its own.
import { motion, useAnimationControls, type TargetAndTransition, type Transition } from "motion/react";
import { useEffect, useId, useRef, useState, type CSSProperties } from "react";
import { canBlink, clamp1, eyeForm, eyeOffset, gazeOf, sharpEyePath, type EyeForm, type Look } from "./geometry";
import { useIdleLife, type AnimationLevel } from "./life";
import type { Expression } from "./mood";
import { avatarStyleById, BODY_PATH, pixelCells, type AvatarStyle } from "./styles";

export interface AvatarProps {
  styleId: string;
  size: number;
  expression?: Expression;
  look?: Look;
  hue?: number | null;
  animation?: AnimationLevel;
  ambient?: boolean;
  lively?: boolean;
  nod?: number;
  interactive?: boolean;
  title?: string;
  className?: string;
  onClick?: (e: React.MouseEvent) => void;
}

const CENTER: Look = { x: 0, y: 0 };
const INSTANT: Transition = { duration: 0 };

function eyeCentres(style: AvatarStyle): [Look, Look] {
  return style.id === "space"
    ? [{ x: 39, y: 58 }, { x: 61, y: 58 }]
    : [{ x: 38, y: 56 }, { x: 62, y: 56 }];
}

/** The keyframes the body plays once when the expression changes. */
function expressionMove(expression: Expression): { target: TargetAndTransition; transition: Transition } {
  switch (expression) {
    case "happy":
      return {
        target: { y: [0, -7, 0, -4, 0], scaleY: [1, 1.08, 0.92, 1.04, 1], scaleX: [1, 0.95, 1.06, 0.98, 1], x: 0 },
        transition: { duration: 0.75, ease: "easeOut" },
      };
    case "error":
      return { target: { x: [0, -4, 4, -3, 3, 0], y: 0, scaleX: 1, scaleY: 1 }, transition: { duration: 0.5 } };
    case "surprised":
      return { target: { y: [0, -5, 0], scaleY: [1, 1.08, 1], x: 0, scaleX: 1 }, transition: { duration: 0.4 } };
    case "sending":
      return { target: { scaleY: [1, 0.86, 1.1, 1], y: [0, 2, -6, 0], x: 0, scaleX: 1 }, transition: { duration: 0.6 } };
    case "receiving":
      return { target: { y: [0, -3, -1.5], x: 0, scaleX: 1, scaleY: 1 }, transition: { duration: 0.5 } };
    case "talking":
      return {
        target: { y: [0, -1.6, 0], x: 0, scaleX: 1, scaleY: 1 },
        transition: { duration: 0.42, repeat: Infinity, ease: "easeInOut" },
      };
    default:
      return { target: { x: 0, y: 0, scaleX: 1, scaleY: 1 }, transition: { duration: 0.3 } };
  }
}

function Eye(props: {
  form: EyeForm;
  centre: Look;
  left: boolean;
  style: AvatarStyle;
  offset: Look;
  animated: boolean;
}) {
  const { form, centre: c, left, style, offset, animated } = props;
  const move: Transition = animated
    ? { type: "spring", stiffness: left ? 230 : 160, damping: 17, mass: 0.6 }
    : INSTANT;
  let drawing: React.ReactNode;
  if (form.kind === "arcUp") {
    drawing = (
      <path
        d={`M${c.x - 7},${c.y + 3} Q${c.x},${c.y - 7} ${c.x + 7},${c.y + 3}`}
        stroke={style.eye}
        strokeWidth={4.2}
        strokeLinecap="round"
        fill="none"
      />
    );
  } else if (form.kind === "arcDown") {
    drawing = (
      <path
        d={`M${c.x - 6},${c.y + 1} Q${c.x},${c.y + 5} ${c.x + 6},${c.y + 1}`}
        stroke={style.eye}
        strokeWidth={3.4}
        strokeLinecap="round"
        fill="none"
      />
    );
  } else if (form.kind === "cross") {
    drawing = (
      <g stroke={style.eye} strokeWidth={3.6} strokeLinecap="round">
        <line x1={c.x - 3.5} y1={c.y - 3.5} x2={c.x + 3.5} y2={c.y + 3.5} />
        <line x1={c.x + 3.5} y1={c.y - 3.5} x2={c.x - 3.5} y2={c.y + 3.5} />
      </g>
    );
  } else {
    const { w, h } = form;
    const closing = h <= 1.6;
    const shape: Transition = !animated
      ? INSTANT
      : closing
        ? { type: "spring", stiffness: 900, damping: 40 }
        : { type: "spring", stiffness: 520, damping: 26 };
    drawing =
      style.shape === "sharp" ? (
        <motion.path initial={false} animate={{ d: sharpEyePath(c.x, c.y, h, left) }} transition={shape} fill={style.eye} />
      ) : (
        <motion.rect
          initial={false}
          x={c.x - w / 2}
          width={w}
          animate={{ y: c.y - h / 2, height: h, rx: style.shape === "block" ? 1.2 : Math.min(w, h) / 2 }}
          transition={shape}
          fill={style.eye}
        />
      );
    if (style.id === "classic" && h > 6) {
      drawing = (
        <>
          {drawing}
          <circle cx={c.x + 1.4} cy={c.y - h / 2 + 4} r={1.5} fill="#fff" opacity={0.9} />
        </>
      );
    }
  }
  return (
    <motion.g initial={false} animate={{ x: offset.x, y: offset.y }} transition={move} data-eye={form.kind}>
      {drawing}
    </motion.g>
  );
}

function Gradient({ id, stops, cx = "40%", cy = "30%" }: { id: string; stops: string[]; cx?: string; cy?: string }) {
  return (
    <radialGradient id={id} cx={cx} cy={cy} r="75%">
      {stops.map((c, i) => (
        <stop key={i} offset={`${(i / (stops.length - 1)) * 100}%`} stopColor={c} />
      ))}
    </radialGradient>
  );
}

/** Body and its extras, drawn behind the eyes. */
function Body({ style, uid, full, ambient }: { style: AvatarStyle; uid: string; full: boolean; ambient: boolean }) {
  const g = `${uid}-body`;
  const loop = full && ambient;
  switch (style.id) {
    case "tech":
      return (
        <>
          <defs>
            <Gradient id={g} stops={["#2b2b30", "#050506"]} />
          </defs>
          <path d="M14,60 C12,16 88,16 86,60" fill="none" stroke="#ff3b3b" strokeWidth={3.2}
            style={{ filter: "drop-shadow(0 0 2px #ff3b3b)" }} />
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
          {[[30, 44], [68, 40], [74, 70], [26, 68], [56, 76], [44, 38]].map(([x, y], i) => (
            <circle key={i} cx={x} cy={y} r={i % 2 ? 0.9 : 1.2} fill="#fff" opacity={0.85} />
          ))}
        </>
      );
    }
    case "pixel":
      return (
        <g fill="#39ff6a">
          {pixelCells.map((c, i) => (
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
          <motion.path
            d="M50,26 C40,18 42,8 47,0 C49,8 56,10 58,4 C64,14 62,22 50,26 Z"
            fill="#ffb347"
            style={{ originX: 0.5, originY: 1 }}
            animate={loop ? { rotate: [-6, 5], scaleY: [0.94, 1.06] } : { rotate: 0, scaleY: 1 }}
            transition={loop ? { duration: 0.9, repeat: Infinity, repeatType: "reverse", ease: "easeInOut" } : INSTANT}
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
      const jump = (xs: number[], duration: number) =>
        loop
          ? { animate: { x: xs }, transition: { duration, repeat: Infinity, ease: "linear" as const } }
          : { animate: { x: 0 }, transition: INSTANT };
      return (
        <>
          <motion.path d={BODY_PATH} fill="none" stroke="#ff2bd6" strokeWidth={1.6} initial={false}
            {...jump([-2, -2, 1, -2, -2], 2.2)} />
          <motion.path d={BODY_PATH} fill="none" stroke="#00e5ff" strokeWidth={1.6} initial={false}
            {...jump([2, 2, -1, 2, 2], 2.2)} />
          <path d={BODY_PATH} fill="#14001a" />
          <motion.rect x={20} y={40} width={26} height={2.2} fill="#ff2bd6" opacity={0.8} initial={false}
            {...jump([0, 0, 8, -4, 0], 1.7)} />
          <motion.rect x={52} y={74} width={22} height={2} fill="#00e5ff" opacity={0.8} initial={false}
            {...jump([0, -6, 0, 5, 0], 2.3)} />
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

export function Avatar({
  styleId,
  size,
  expression = "idle",
  look = CENTER,
  hue = null,
  animation = "full",
  ambient = true,
  lively = true,
  nod = 0,
  interactive = false,
  title,
  className,
  onClick,
}: AvatarProps) {
  const style = avatarStyleById(styleId);
  const uid = "av" + useId().replace(/[^a-zA-Z0-9]/g, "");
  const animated = animation !== "off";
  const full = animation === "full";
  const calm = expression === "idle" || expression === "listening";
  const life = useIdleLife({ animation, blinks: canBlink(expression, style.shape), calm, lively });
  const [hovered, setHovered] = useState(false);

  const gaze = gazeOf(expression, life.gesture, look);
  const offset = eyeOffset(gaze, life.drift);
  const squint = life.gesture === "squint";
  const form = eyeForm(expression, style.shape, life.closed, squint);
  const [leftC, rightC] = eyeCentres(style);

  const tilt = animated
    ? clamp1(look.x) * 5 + (expression === "thinking" ? 7 : 0) + (life.gesture === "tilt" ? 9 : 0)
    : 0;

  const move = expressionMove(expression);
  const nodControls = useAnimationControls();
  const spinControls = useAnimationControls();
  const firstNod = useRef(nod);
  useEffect(() => {
    if (nod === firstNod.current || !animated) return;
    firstNod.current = nod;
    void nodControls.start({ y: [0, 2.5, -0.5, 0], transition: { duration: 0.32 } });
  }, [nod, animated, nodControls]);

  const breathe = ambient && animated;
  const breathSeconds = expression === "sleep" ? 6.5 : full ? 3.6 : 6;

  const gestureMove =
    full && life.gesture === "hop"
      ? { target: { y: [0, -5, 0], scaleY: [1, 1.05, 0.97, 1], rotate: 0 }, transition: { duration: 0.5 } }
      : full && life.gesture === "wiggle"
        ? { target: { rotate: [0, -6, 5, -3, 0], y: 0, scaleY: 1 }, transition: { duration: 0.6 } }
        : { target: { y: 0, scaleY: 1, rotate: 0 }, transition: animated ? { duration: 0.3 } : INSTANT };

  const showMouth = expression === "talking" || expression === "surprised" || (interactive && hovered);
  const mouthX = 50 + offset.x / 2;
  const mouthY = leftC.y + 15;

  const filters: string[] = [];
  if (style.aura) filters.push(`drop-shadow(0 0 ${Math.max(1.5, size * 0.08)}px ${style.aura})`);
  if (hue !== null && hue !== undefined) filters.push(`hue-rotate(${hue}deg)`);
  const svgStyle: CSSProperties = { display: "block", overflow: "visible", filter: filters.join(" ") || undefined };

  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 100 100"
      style={svgStyle}
      role="img"
      aria-label={title ?? style.name}
      data-avatar-style={style.id}
      data-expression={expression}
      data-look={`${look.x},${look.y}`}
      data-eyes={form.kind === "open" ? (life.closed ? "closed" : "open") : form.kind}
      onClick={(e) => {
        if (interactive && animated) {
          void spinControls.start({
            rotate: [0, -7, 7, -5, 5, 0],
            y: [0, -6, 0],
            transition: { duration: 0.75 },
          });
        }
        onClick?.(e);
      }}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
    >
      {title ? <title>{title}</title> : null}
      {size >= 40 ? <ellipse cx={50} cy={94} rx={30} ry={4} fill="rgba(0,0,0,0.35)" /> : null}
      <motion.g animate={spinControls} style={{ originX: 0.5, originY: 0.9 }}>
        <motion.g
          initial={false}
          animate={interactive && hovered && animated ? { scaleX: 1.06, scaleY: 0.93, y: 2 } : { scaleX: 1, scaleY: 1, y: 0 }}
          transition={animated ? { type: "spring", stiffness: 380, damping: hovered ? 14 : 12 } : INSTANT}
          style={{ originX: 0.5, originY: 0.9 }}
        >
          <motion.g animate={nodControls}>
            <motion.g
              initial={false}
              animate={animated ? move.target : { x: 0, y: 0, scaleX: 1, scaleY: 1 }}
              transition={animated ? move.transition : INSTANT}
              style={{ originX: 0.5, originY: 0.9 }}
            >
              <motion.g initial={false} animate={gestureMove.target} transition={gestureMove.transition}
                style={{ originX: 0.5, originY: 0.9 }}>
                <motion.g
                  initial={false}
                  animate={{ rotate: tilt }}
                  transition={animated ? { type: "spring", stiffness: 140, damping: 17, mass: 0.6 } : INSTANT}
                  style={{ originX: 0.5, originY: 0.85 }}
                >
                  <motion.g
                    initial={false}
                    animate={breathe ? { scaleX: [1, 1.015, 1], scaleY: [1, 0.985, 1] } : { scaleX: 1, scaleY: 1 }}
                    transition={breathe ? { duration: breathSeconds, repeat: Infinity, ease: "easeInOut" } : INSTANT}
                    style={{ originX: 0.5, originY: 0.9 }}
                  >
                    <Body style={style} uid={uid} full={full} ambient={ambient} />
                    <g style={style.glow ? { filter: `drop-shadow(0 0 1.6px ${style.glow})` } : undefined}>
                      <Eye form={form} centre={leftC} left style={style} offset={offset} animated={animated} />
                      <Eye form={form} centre={rightC} left={false} style={style} offset={offset} animated={animated} />
                    </g>
                    {showMouth ? (
                      <motion.ellipse
                        cx={mouthX}
                        cy={mouthY}
                        rx={expression === "surprised" ? 3.4 : 4}
                        fill={style.eye}
                        initial={animated ? { ry: 0.8 } : false}
                        animate={
                          expression === "talking" && animated
                            ? { ry: [0.8, 3.2, 1.2, 2.6, 0.8] }
                            : { ry: 3.4 }
                        }
                        transition={
                          !animated
                            ? INSTANT
                            : expression === "talking"
                              ? { duration: 0.55, repeat: Infinity }
                              : { duration: 0.2 }
                        }
                      />
                    ) : null}
                  </motion.g>
                </motion.g>
              </motion.g>
            </motion.g>
          </motion.g>
        </motion.g>
      </motion.g>
      {expression === "thinking" ? (
        <g fill={style.glow ?? "#ffffff"} data-thinking="">
          {[
            [72, 30, 3.4],
            [81, 21, 2.4],
            [88, 13, 1.6],
          ].map(([x, y, r], i) => (
            <motion.circle
              key={i}
              cx={x}
              cy={y}
              r={r}
              initial={false}
              animate={breathe ? { opacity: [0.3, 1, 0.3] } : { opacity: 0.8 }}
              transition={breathe ? { duration: 1.2, repeat: Infinity, delay: i * 0.2 } : INSTANT}
            />
          ))}
        </g>
      ) : null}
      {expression === "sleep" ? (
        <g fill={style.glow ?? "#c7d2fe"} fontWeight={700} fontFamily="sans-serif" data-sleep="">
          {[
            [70, 32, 14],
            [82, 20, 10],
          ].map(([x, y, fs], i) => (
            <motion.text
              key={i}
              x={x}
              y={y}
              fontSize={fs}
              initial={false}
              animate={breathe ? { y: [0, -8], opacity: [0, 1, 0] } : { y: 0, opacity: 0.8 }}
              transition={breathe ? { duration: 2.4, repeat: Infinity, delay: i * 0.8 } : INSTANT}
            >
              z
            </motion.text>
          ))}
        </g>
      ) : null}
    </svg>
  );
}
