// The assistant's little character: a body per style, eyes that follow a look,
// blink and change with the expression, and a few moves of its own. Every
// movement is a transform or an opacity: loops are CSS animations, and moves
// from pose to pose glide (glide.ts) without a render or a script per frame.
import {
  memo,
  useEffect,
  useEffectEvent,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
} from "react";
import { usePageShown } from "../lib/pageShown";
import "./avatar.css";
import { Body } from "./Body";
import type { Observable } from "../lib/observable";
import {
  canBlink,
  clamp1,
  eyeForm,
  eyeOffset,
  gazeOf,
  sharpEyePath,
  type EyeForm,
  type Gesture,
  type Look,
} from "./geometry";
import { useIdleLife, type AnimationLevel } from "./life";
import type { Expression } from "./mood";
import { Glide, Player, type Spring } from "./glide";
import { expressionMove, full as fullPose, gestureMove, NOD, SPIN, type Pose } from "./moves";
import { springTiming } from "./spring";
import { avatarStyleById, type AvatarStyle } from "./styles";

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

type Styled = Element & ElementCSSInlineStyle;

/**
 * A part that glides to `target` as the spring would; `px` is screen pixels
 * per view-box unit. Out of sight it goes there at once.
 */
function useGlide<T extends Styled>(
  target: Pose,
  spring: Spring,
  px: number,
  animated: boolean,
): React.RefObject<T | null> {
  const ref = useRef<T>(null);
  const glide = useRef<Glide | null>(null);
  glide.current ??= new Glide();
  const shown = usePageShown();
  // Callers make the pose and spring anew on each render: the glide follows their numbers.
  const { x, y, sx, sy, rotate } = fullPose(target);
  const [stiffness, damping, mass] = spring;
  useLayoutEffect(() => {
    const again: Spring = mass === undefined ? [stiffness, damping] : [stiffness, damping, mass];
    glide.current!.to(ref.current, { x, y, sx, sy, rotate }, { spring: again, px, animated: animated && shown });
  }, [x, y, sx, sy, rotate, stiffness, damping, mass, px, animated, shown]);
  useEffect(() => () => glide.current!.stop(), []);
  return ref;
}

function usePlayer(): Player {
  const player = useRef<Player | null>(null);
  player.current ??= new Player();
  useEffect(() => () => player.current!.stop(), []);
  return player.current;
}

const SPACE_EYES: [Look, Look] = [
  { x: 39, y: 58 },
  { x: 61, y: 58 },
];
const EYES: [Look, Look] = [
  { x: 38, y: 56 },
  { x: 62, y: 56 },
];
const eyeCentres = (style: AvatarStyle) => (style.id === "space" ? SPACE_EYES : EYES);

type OpenEye = Extract<EyeForm, { kind: "open" }>;

const EYE_LEFT: Spring = [230, 17, 0.6];
const EYE_RIGHT: Spring = [160, 17, 0.6];
const LID_CLOSING: Spring = [900, 40];
const LID_OPENING: Spring = [520, 26];
const TILT: Spring = [140, 17, 0.6];
const SQUASH: Spring = [380, 14];
const UNSQUASH: Spring = [380, 12];

/**
 * One eye. It is drawn at the expression's own size; a blink or a squint
 * squeezes it (`lid`), and a change of size plays from the old size to the new.
 */
const Eye = memo(function Eye(props: {
  form: EyeForm;
  closed: Observable<boolean>;
  gesture: Observable<Gesture | null>;
  expression: Expression;
  centre: Look;
  left: boolean;
  style: AvatarStyle;
  lookX: number;
  lookY: number;
  drift: Observable<Look>;
  animated: boolean;
  px: number;
}) {
  const { form, closed, gesture, expression, centre: c, left, style, lookX, lookY, drift, animated, px } = props;
  const open = form.kind === "open" ? form : null;
  const h = open?.h ?? 0;
  const moved = useRef<SVGGElement>(null);
  const mover = useRef<Glide | null>(null);
  mover.current ??= new Glide();
  const shown = usePageShown();
  // A glance or the drift moves the eye without a render; a gesture that
  // leaves the gaze where it is does not restart the eye's glide.
  useLayoutEffect(() => {
    let aimed = "";
    const aim = () => {
      const to = eyeOffset(gazeOf(expression, gesture.get(), { x: lookX, y: lookY }), drift.get());
      const key = `${to.x},${to.y}`;
      if (key === aimed) return;
      aimed = key;
      mover.current!.to(moved.current, to, { spring: left ? EYE_LEFT : EYE_RIGHT, px, animated: animated && shown });
    };
    aim();
    const unDrift = drift.subscribe(aim);
    const unGesture = gesture.subscribe(aim);
    return () => {
      unDrift();
      unGesture();
    };
  }, [expression, lookX, lookY, gesture, drift, left, px, animated, shown]);
  useEffect(() => () => mover.current!.stop(), []);
  // A blink or a squint squeezes the eye; a blink comes from the idle life
  // directly, without a render. The squeeze moves the lid's edge by its share
  // of the eye's height.
  const squeezed = useRef<SVGGElement>(null);
  const shine = useRef<SVGCircleElement>(null);
  const lidder = useRef<Glide | null>(null);
  lidder.current ??= new Glide();
  useLayoutEffect(() => {
    let squeezedTo = -1;
    const squeeze = () => {
      const squint = gesture.get() === "squint";
      const lid = h > 0 ? (closed.get() ? 1.6 : squint ? h * 0.45 : h) / h : 1;
      if (lid === squeezedTo) return;
      squeezedTo = lid;
      lidder.current!.to(
        squeezed.current,
        { sy: lid },
        { spring: lid * h <= 1.6 ? LID_CLOSING : LID_OPENING, px: (px * h) / 70, animated: animated && shown },
      );
      shine.current?.setAttribute("display", h * lid > 6 ? "inline" : "none");
    };
    squeeze();
    const unBlink = closed.subscribe(squeeze);
    const unGesture = gesture.subscribe(squeeze);
    return () => {
      unBlink();
      unGesture();
    };
  }, [closed, gesture, h, px, animated, shown]);
  useEffect(() => () => lidder.current!.stop(), []);

  const flip = useRef<SVGGElement>(null);
  const flipper = usePlayer();
  const last = useRef<OpenEye | null>(null);
  // Only a new size of the eye plays, at the scale of that moment: a new scale alone replays nothing.
  const flipToSize = useEffectEvent(() => {
    const before = last.current;
    last.current = open;
    if (!animated || !before || !open || (before.w === open.w && before.h === open.h)) return;
    const { ms } = springTiming(LID_OPENING[0], LID_OPENING[1]);
    flipper.play(flip.current, { poses: [{ sx: before.w / open.w, sy: before.h / open.h }, {}], ms }, px);
  });
  useLayoutEffect(() => flipToSize(), [open?.w, open?.h, animated]);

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
    const sharp = style.shape === "sharp";
    // The sharp eye stands on its bottom edge; the others are centred.
    const middle = sharp ? c.y + 6 - h * 0.33 : c.y;
    const origin = `${c.x}px ${middle}px`;
    drawing = (
      <g ref={squeezed} className="av-lid" style={{ transformOrigin: origin }}>
        <g ref={flip} style={{ transformOrigin: origin }}>
          {sharp ? (
            <path d={sharpEyePath(c.x, c.y, h, left)} fill={style.eye} />
          ) : (
            <rect
              x={c.x - w / 2}
              y={c.y - h / 2}
              width={w}
              height={h}
              rx={style.shape === "block" ? 1.2 : Math.min(w, h) / 2}
              fill={style.eye}
            />
          )}
          {style.id === "classic" ? (
            <circle ref={shine} cx={c.x + 1.4} cy={c.y - h / 2 + 4} r={1.5} fill="#fff" opacity={0.9} />
          ) : null}
        </g>
      </g>
    );
  }
  return (
    <g ref={moved} className="av-eye" data-eye={form.kind}>
      {drawing}
    </g>
  );
});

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
  const shown = usePageShown();
  const life = useIdleLife({ animation, blinks: canBlink(expression, style.shape), calm, lively, shown });
  const [hovered, setHovered] = useState(false);

  const gesture = life.gesture;
  // Kept while the expression lasts, so that the eyes redraw only when their pose changes.
  const form = useMemo(() => eyeForm(expression, style.shape, false, false), [expression, style.shape]);
  const [leftC, rightC] = eyeCentres(style);

  const lean = animated ? clamp1(look.x) * 5 + (expression === "thinking" ? 7 : 0) : 0;

  const px = size / 100;
  const live = animated && shown;

  // The eyes' state for whoever looks at the drawing, kept by the blink itself.
  const drawing = useRef<SVGSVGElement>(null);
  const closed = life.closed;
  useLayoutEffect(() => {
    const mark = () =>
      drawing.current?.setAttribute("data-eyes", form.kind === "open" ? (closed.get() ? "closed" : "open") : form.kind);
    mark();
    return closed.subscribe(mark);
  }, [closed, form.kind]);

  // The expression's move, played once on each change (talking: for as long as it lasts).
  const body = useRef<SVGGElement>(null);
  const mover = usePlayer();
  const shownAs = useRef<Expression | null>(null);
  // Moves play at the scale of the moment they start: a new scale alone replays none.
  const playExpression = useEffectEvent(() => {
    const move = expressionMove(expression);
    // A new expression plays its move; coming back into sight resumes only a lasting one.
    const fresh = shownAs.current !== null && shownAs.current !== expression;
    shownAs.current = expression;
    if (!live || !(fresh || move?.forever)) {
      mover.finish(body.current, animated ? move : null);
      return;
    }
    if (move) mover.play(body.current, move, px);
    else mover.rest(body.current, px);
  });
  useLayoutEffect(() => playExpression(), [expression, animated, live]);

  const gestureRef = useRef<SVGGElement>(null);
  const gesturer = usePlayer();
  const playGesture = useEffectEvent(() => {
    const move = full && live ? gestureMove(gesture.get()) : null;
    if (move) gesturer.play(gestureRef.current, move, px);
  });
  useEffect(() => {
    playGesture();
    return gesture.subscribe(playGesture);
  }, [gesture, full, live]);

  const nodRef = useRef<SVGGElement>(null);
  const nodder = usePlayer();
  const firstNod = useRef(nod);
  const playNod = useEffectEvent(() => {
    if (nod === firstNod.current || !live) return;
    firstNod.current = nod;
    nodder.play(nodRef.current, NOD, px);
  });
  useEffect(() => playNod(), [nod, live]);

  const spinRef = useRef<SVGGElement>(null);
  const spinner = usePlayer();

  const squash = interactive && hovered && animated;
  const squashRef = useGlide<SVGGElement>(
    squash ? { y: 2, sx: 1.06, sy: 0.93 } : {},
    hovered ? SQUASH : UNSQUASH,
    px,
    animated,
  );
  // The head's lean, and a tilting gesture on top of it, without a render.
  const tiltRef = useRef<SVGGElement>(null);
  const tilter = useRef<Glide | null>(null);
  tilter.current ??= new Glide();
  useLayoutEffect(() => {
    let leant: number | null = null;
    const tilt = () => {
      const rotate = lean + (animated && gesture.get() === "tilt" ? 9 : 0);
      if (rotate === leant) return;
      leant = rotate;
      tilter.current!.to(tiltRef.current, fullPose({ rotate }), { spring: TILT, px, animated: live });
    };
    tilt();
    return gesture.subscribe(tilt);
  }, [lean, gesture, px, animated, live]);
  useEffect(() => () => tilter.current!.stop(), []);

  const breathe = ambient && animated;
  const breathSeconds = expression === "sleep" ? 6.5 : full ? 3.6 : 6;

  const talking = expression === "talking";
  const showMouth = talking || expression === "surprised" || (interactive && hovered);
  const mouthY = leftC.y + 15;
  // The mouth follows the eyes' look, glances included; the drift is the eyes' own (read, not followed).
  const mouth = useRef<SVGEllipseElement>(null);
  const mouthX = () => 50 + eyeOffset(gazeOf(expression, gesture.get(), look), life.drift.get()).x / 2;
  const placeMouth = useEffectEvent(() => {
    const x = mouthX();
    mouth.current?.setAttribute("cx", String(x));
    mouth.current?.style.setProperty("transform-origin", `${x}px ${mouthY}px`);
  });
  useLayoutEffect(() => gesture.subscribe(placeMouth), [gesture]);
  const mouthAt = mouthX();

  const filters: string[] = [];
  if (style.aura) filters.push(`drop-shadow(0 0 ${Math.max(1.5, size * 0.08)}px ${style.aura})`);
  if (hue !== null && hue !== undefined) filters.push(`hue-rotate(${hue}deg)`);
  const svgStyle: CSSProperties = { display: "block", overflow: "visible", filter: filters.join(" ") || undefined };

  return (
    <svg
      ref={drawing}
      className={className ? `avatar ${className}` : "avatar"}
      width={size}
      height={size}
      viewBox="0 0 100 100"
      style={svgStyle}
      role="img"
      aria-label={title ?? style.name}
      data-avatar-style={style.id}
      data-expression={expression}
      data-look={`${look.x},${look.y}`}
      data-anim={animation}
      data-shown={shown ? undefined : "no"}
      onClick={(e) => {
        if (interactive && live) spinner.play(spinRef.current, SPIN, px);
        onClick?.(e);
      }}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
    >
      {title ? <title>{title}</title> : null}
      {size >= 40 ? <ellipse cx={50} cy={94} rx={30} ry={4} fill="rgba(0,0,0,0.35)" /> : null}
      <g ref={spinRef} className="av-body">
        <g ref={squashRef} className="av-body">
          <g ref={nodRef}>
            <g ref={body} className="av-body">
              <g ref={gestureRef} className="av-body">
                <g ref={tiltRef} className="av-tilt">
                  <g
                    className={breathe ? "av-body av-breathe" : "av-body"}
                    style={breathe ? { animationDuration: `${breathSeconds}s` } : undefined}
                  >
                    <Body style={style} uid={uid} full={full} ambient={ambient} />
                    <g style={style.glow ? { filter: `drop-shadow(0 0 1.6px ${style.glow})` } : undefined}>
                      <Eye
                        form={form}
                        closed={life.closed}
                        gesture={gesture}
                        expression={expression}
                        centre={leftC}
                        left
                        style={style}
                        lookX={look.x}
                        lookY={look.y}
                        drift={life.drift}
                        animated={animated}
                        px={px}
                      />
                      <Eye
                        form={form}
                        closed={life.closed}
                        gesture={gesture}
                        expression={expression}
                        centre={rightC}
                        left={false}
                        style={style}
                        lookX={look.x}
                        lookY={look.y}
                        drift={life.drift}
                        animated={animated}
                        px={px}
                      />
                    </g>
                    {showMouth ? (
                      <ellipse
                        ref={mouth}
                        className={animated ? (talking ? "av-mouth-talk" : "av-mouth-open") : undefined}
                        cx={mouthAt}
                        cy={mouthY}
                        rx={expression === "surprised" ? 3.4 : 4}
                        ry={talking ? 3.2 : 3.4}
                        fill={style.eye}
                        style={{ transformOrigin: `${mouthAt}px ${mouthY}px` }}
                      />
                    ) : null}
                  </g>
                </g>
              </g>
            </g>
          </g>
        </g>
      </g>
      {expression === "thinking" ? (
        <g fill={style.glow ?? "#ffffff"} data-thinking="">
          {[
            [72, 30, 3.4],
            [81, 21, 2.4],
            [88, 13, 1.6],
          ].map(([x, y, r], i) => (
            <circle
              key={i}
              className={breathe ? "av-dot" : undefined}
              cx={x}
              cy={y}
              r={r}
              opacity={breathe ? undefined : 0.8}
              style={breathe ? { animationDelay: `${i * 0.2}s` } : undefined}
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
            <text
              key={i}
              className={breathe ? "av-z" : undefined}
              x={x}
              y={y}
              fontSize={fs}
              opacity={breathe ? undefined : 0.8}
              style={breathe ? { animationDelay: `${i * 0.8}s` } : undefined}
            >
              z
            </text>
          ))}
        </g>
      ) : null}
    </svg>
  );
}
