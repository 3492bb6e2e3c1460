// The root view: one island in the transparent window. It decides the display
// state, animates the island's size, tells the core where the island is (so
// the rest of the window lets clicks through) and routes clicks and drops.
import { AnimatePresence, motion, useAnimate, useSpring } from "motion/react";
import {
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import {
  api,
  api2,
  events,
  events2,
  DROP_EVENT,
  inHost,
  listenEvent,
  type DropEvent,
  type ForegroundState,
  type Layout,
  type MediaState,
  type PrivacyState,
  type RecorderState,
  type TransferState,
} from "../ipc";
import { useSettings, type Settings } from "../store";
import { useObservable } from "../lib/observable";
import { panelById, panelSizeOverride, panelTable } from "../panels/table";
import { activityQueue } from "./activities";
import { followActivitySources, pushPrivacyActivity } from "./activitySources";
import { ActivityView, activityPanel } from "./ActivityView";
import { PillAvatar, setAvatarMood } from "../avatar";
import {
  IslandContextMenu,
  menuItems,
  runMenuItem,
  type EditableElement,
  type MenuItem,
  type MenuState,
} from "./ContextMenu";
import { HoverBar, type Side } from "./HoverBar";
import { acceptMedia, lastPlayingAt as lastPlayingStore, mediaState } from "./mediaStore";
import { notificationStore, notify } from "./notifications";
import {
  DropSplitView,
  type DropSide,
  GamerBar,
  IdleRow,
  NowPlayingRow,
  RecordingPill,
  gamerPills,
  gamerReadings,
  useGamerPolling,
} from "../pill";
import { HeldFilesPill, holdOnShelf, shelfPaths } from "../shelf";
import { panelDropHandlers, pendingAiFiles, placingMode, placingProfileId } from "./shellStores";
import {
  COMPACT_LINGER_MS,
  baseBox,
  compactApplies,
  displayState,
  hoverBarLayout,
  islandLeft,
  scaledBox,
  sizeScale,
  type DisplayState,
} from "./sizes";
import { applyTheme } from "./theme";
import "./shell.css";

const HOVER_SHOW_MS = 120;
const HOVER_HIDE_MS = 500;
const HOVER_HOLD_MS = 4000;
const knownPanels = panelTable.map((p) => p.id);

const ignore = () => {};

// A test harness that asked for the page's stores gets the island's too.
if (typeof window !== "undefined" && window.__VENNO_TEST__) {
  window.__VENNO_TEST__.island = { activityQueue, notify, pendingAiFiles, placingMode, shelfPaths };
}

interface DropRecord {
  paths: string[];
  side: DropSide;
}

function transitionFor(level: string, state: DisplayState) {
  if (level === "off") return { duration: 0 };
  if (level === "reduced") return { duration: 0.18, ease: "easeOut" as const };
  return state === "drop"
    ? { type: "spring" as const, stiffness: 360, damping: 26, mass: 0.9 }
    : { type: "spring" as const, stiffness: 420, damping: 34, mass: 0.9 };
}

function editableAt(target: EventTarget | null): EditableElement | null {
  const el = target instanceof Element ? target.closest("input, textarea") : null;
  if (el instanceof HTMLTextAreaElement) return el;
  if (el instanceof HTMLInputElement && !["checkbox", "radio", "range", "button", "submit", "file", "color"].includes(el.type))
    return el;
  return null;
}

/** Writes a placement into the named profile when it exists, else into the main position. */
export function placeInto(settings: Settings, profileId: string | null, customX: number): Settings {
  if (profileId && settings.profiles.some((p) => p.id === profileId)) {
    return {
      ...settings,
      profiles: settings.profiles.map((p) =>
        p.id === profileId ? { ...p, position: { ...p.position, anchor: "custom", customX } } : p,
      ),
    };
  }
  return { ...settings, position: { ...settings.position, anchor: "custom", customX } };
}

export function IslandShell() {
  const { settings, update } = useSettings();
  const level = settings.animations.level;
  const full = level === "full";

  // ----- state from the core -----
  const [layout, setLayout] = useState<Layout>(() => ({
    anchorX: window.innerWidth / 2,
    align: "center",
    marginTop: 6,
    scale: 1,
  }));
  const [privacy, setPrivacy] = useState<PrivacyState | null>(null);
  const [recorder, setRecorder] = useState<RecorderState | null>(null);
  const [transfer, setTransfer] = useState<TransferState | null>(null);
  const [foreground, setForeground] = useState<ForegroundState | null>(null);
  const media = useObservable(mediaState);
  const lastPlaying = useObservable(lastPlayingStore);
  const activity = useSyncExternalStore(activityQueue.subscribe, activityQueue.current);
  const placing = useObservable(placingMode);
  const held = useObservable(shelfPaths);
  const sizeOverride = useObservable(panelSizeOverride);
  const readings = useObservable(gamerReadings);

  // ----- state of the shell -----
  const [openId, setOpenId] = useState<string | null>(null);
  const openRef = useRef<string | null>(null);
  openRef.current = openId;
  const [rawHover, setRawHover] = useState(false);
  const [hoverShown, setHoverShown] = useState(false);
  const [holdToken, setHoldToken] = useState(0);
  const hoverHoldUntil = useRef(0);
  const [moreOpen, setMoreOpen] = useState(false);
  const [drop, setDrop] = useState<DropRecord | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [hoverFrom, setHoverFrom] = useState<Side>("top");
  const lastPointer = useRef({ x: 0.5, y: 0.5 });
  const lean = useSpring(0, { stiffness: 260, damping: 22 });
  const [placeOffset, setPlaceOffset] = useState(0);
  const [, setTick] = useState(0);

  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const placeDrag = useRef<{ startX: number } | null>(null);
  const menuOpen = useRef(false);
  menuOpen.current = menu !== null;
  const islandRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [wobbleScope, animateWobble] = useAnimate();

  // ----- theme and notification filter -----
  useEffect(() => {
    applyTheme(settings);
    notificationStore.configure(settings);
  }, [settings]);

  // ----- opening and closing panels -----
  const openPanel = useCallback((id: string) => {
    if (!panelById(id)) return;
    setMenu(null);
    if (openRef.current !== id) panelSizeOverride.set(null);
    openRef.current = id;
    setOpenId(id);
  }, []);

  const closePanel = useCallback(
    (hold: boolean) => {
      if (openRef.current === null) return;
      panelSizeOverride.set(null);
      openRef.current = null;
      setOpenId(null);
      if (hold && settingsRef.current.hover.enabled) {
        hoverHoldUntil.current = Date.now() + HOVER_HOLD_MS;
        setHoverShown(true);
        setHoldToken((t) => t + 1);
      }
    },
    [],
  );

  // ----- derived display state -----
  const now = Date.now();
  const compact = compactApplies(media, lastPlaying, now);
  const gamerFlag = foreground ? foreground.gamer : settings.gamer.enabled;
  // The statistics keep coming while the flag holds, whatever the island shows.
  useGamerPolling(gamerFlag);
  const panel = panelById(openId);
  const state = displayState({
    drop: drop !== null,
    panel: panel !== undefined,
    activity: activity !== null,
    hover: hoverShown,
    rec: recorder !== null,
    held: held.length > 0,
    compact,
    gamer: gamerFlag,
    placing,
  });
  const scale = sizeScale(settings.size);
  const bar = hoverBarLayout(settings, knownPanels);
  const privacyInUse = (privacy?.cameraInUseBy?.length ?? 0) > 0 || (privacy?.micInUseBy?.length ?? 0) > 0;
  const box = baseBox(state, {
    settings,
    panelSize: panel ? (sizeOverride ?? { w: panel.w, h: panel.h }) : null,
    activityKind: activity?.kind ?? null,
    compact,
    placing,
    extras: {
      avatar: settings.ai.enabled,
      privacyInUse,
      held: held.length > 0,
      transferActive: !!transfer?.active,
    },
    bar,
    moreOpen,
    gamerPills: gamerPills(readings).length,
  });
  const notch = settings.shape === "notch";
  const top = notch ? 0 : layout.marginTop;
  const size = scaledBox(box, scale, top);
  const left = islandLeft(layout.anchorX, layout.align, size.w) + placeOffset;

  // Playback stopped: re-evaluate once the now-playing row has had its time.
  useEffect(() => {
    if (!media || media.playing || lastPlaying === 0) return;
    const wait = lastPlaying + COMPACT_LINGER_MS - Date.now();
    if (wait <= 0) return;
    const t = setTimeout(() => setTick((n) => n + 1), wait);
    return () => clearTimeout(t);
  }, [media, lastPlaying]);

  // ----- hit rectangle: one measurement per display frame -----
  const frame = useRef<number | null>(null);
  const measure = useCallback(() => {
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const island = islandRef.current;
      if (!island) return;
      const r = island.getBoundingClientRect();
      let x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
      const m = menuRef.current?.getBoundingClientRect();
      if (m) {
        x1 = Math.min(x1, m.left);
        y1 = Math.min(y1, m.top);
        x2 = Math.max(x2, m.right);
        y2 = Math.max(y2, m.bottom);
      }
      api.setHitRect({ x: x1, y: y1, w: x2 - x1, h: y2 - y1 }).catch(ignore);
    });
  }, []);
  useEffect(() => () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
  }, []);
  /** Keeps measuring every frame while an animation outside the size spring runs. */
  const followFrames = useCallback(
    (running: { then(done: () => void, failed?: () => void): unknown }) => {
      let on = true;
      const tick = () => {
        if (!on) return;
        measure();
        requestAnimationFrame(tick);
      };
      tick();
      running.then(
        () => {
          on = false;
          measure();
        },
        () => {
          on = false;
        },
      );
    },
    [measure],
  );
  useLayoutEffect(measure, [measure, size.w, size.h, left, top, menu]);

  // ----- hover timing -----
  useEffect(() => {
    if (!settings.hover.enabled) {
      setHoverShown(false);
      return;
    }
    if (rawHover) {
      const t = setTimeout(() => setHoverShown(true), HOVER_SHOW_MS);
      return () => clearTimeout(t);
    }
    const t = setTimeout(
      () => setHoverShown(false),
      Math.max(HOVER_HIDE_MS, hoverHoldUntil.current - Date.now()),
    );
    return () => clearTimeout(t);
  }, [rawHover, settings.hover.enabled, holdToken]);

  useEffect(() => {
    if (!hoverShown) setMoreOpen(false);
  }, [hoverShown]);

  // ----- the core's tracking switches -----
  const trackCursor = settings.ai.enabled && !panel && settings.ai.avatar.followMouse && level !== "off";
  const watchOutside = panel !== undefined || menu !== null;
  const focusable = !!panel?.kbd;
  useEffect(() => void api.trackCursor(trackCursor).catch(ignore), [trackCursor]);
  useEffect(() => void api.watchOutside(watchOutside).catch(ignore), [watchOutside]);
  useEffect(() => void api.setFocusable(focusable).catch(ignore), [focusable]);

  useEffect(() => {
    if (!watchOutside) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (menuOpen.current) setMenu(null);
      else closePanel(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [watchOutside, closePanel]);

  // ----- dropped files -----
  const islandCentre = useRef(0);
  islandCentre.current = left + size.w / 2;
  const onDrop = useCallback(
    (kind: DropEvent["kind"], paths: string[], x: number) => {
      const side: DropRecord["side"] = x < islandCentre.current ? "shelf" : "ai";
      const handler = openRef.current ? panelDropHandlers.get(openRef.current) : undefined;
      if (kind === "leave") {
        setDrop(null);
        return;
      }
      if (handler) {
        if (kind === "drop" && paths.length > 0) handler(paths);
        return;
      }
      if (kind === "enter") {
        setDrop({ paths, side });
        setAvatarMood("surprised", 1200);
      } else if (kind === "over") {
        setDrop((d) => (d ? (d.side === side ? d : { ...d, side }) : d));
      } else if (kind === "drop") {
        setDrop(null);
        if (paths.length === 0) return;
        if (side === "ai") {
          pendingAiFiles.set(paths);
          openPanel("ai");
        } else {
          holdOnShelf(paths, settings.shelfMinutes);
          setAvatarMood("happy", 1300);
        }
      }
    },
    [openPanel, settings.shelfMinutes],
  );
  const onDropRef = useRef(onDrop);
  onDropRef.current = onDrop;

  // ----- events from the core -----
  const privacyRef = useRef<PrivacyState | null>(null);
  useEffect(() => {
    const accept = (p: PrivacyState) => {
      if (!p) return;
      pushPrivacyActivity(p, privacyRef.current);
      privacyRef.current = p;
      setPrivacy(p);
    };
    const offs = [
      listenEvent<boolean>(events.hover, (v) => setRawHover(v === true)),
      listenEvent<string>(events.openPanel, (id) => typeof id === "string" && openPanel(id)),
      listenEvent(events.outsideClick, () => {
        setMenu(null);
        closePanel(false);
      }),
      listenEvent<DropEvent>(DROP_EVENT, (e) => e && onDropRef.current(e.kind, e.paths ?? [], e.x)),
      listenEvent<ForegroundState>(events.foreground, setForeground),
      listenEvent<Layout>(events.layout, (l) => l && typeof l.anchorX === "number" && setLayout(l)),
      listenEvent<PrivacyState>(events.privacy, accept),
      listenEvent<RecorderState>(events2.recorderState, (r) => setRecorder(r && r.status !== "idle" ? r : null)),
      listenEvent<TransferState>(events2.transferState, setTransfer),
      listenEvent<MediaState>(events.media, (m) => m && acceptMedia(m)),
      followActivitySources({ openPanel: () => openRef.current, settings: () => settingsRef.current }),
    ];
    // The core announced its first layout while the page was still loading;
    // without asking again, a stored position other than the centre would
    // leave the pill drawn centred until the next settings change.
    api.reposition().catch(ignore);
    api.foreground().then((f) => f && setForeground(f), ignore);
    api.privacy().then((p) => p && accept(p), ignore);
    api2.recState().then((r) => setRecorder(r && r.status !== "idle" ? r : null), ignore);
    api2.transferState().then((t) => t && t.active && setTransfer(t), ignore);
    api.mediaState().then((m) => m && acceptMedia(m), ignore);
    const onOpen = (e: Event) => {
      const id = (e as CustomEvent).detail;
      if (typeof id === "string") openPanel(id);
    };
    window.addEventListener("venno-open", onOpen);
    return () => {
      for (const off of offs) off();
      window.removeEventListener("venno-open", onOpen);
    };
  }, [openPanel, closePanel]);
  // Files dragged from outside reach the core's drop window; one that still
  // lands on the page must not make the web view navigate to it.
  useEffect(() => {
    const keep = (e: DragEvent) => {
      if ([...(e.dataTransfer?.types ?? [])].includes("Files")) e.preventDefault();
    };
    window.addEventListener("dragover", keep);
    window.addEventListener("drop", keep);
    return () => {
      window.removeEventListener("dragover", keep);
      window.removeEventListener("drop", keep);
    };
  }, []);

  // A centred layout that never got a place takes the middle of the window.
  useEffect(() => {
    const onResize = () =>
      setLayout((l) => (l.align === "center" && l.anchorX === 0 ? { ...l, anchorX: window.innerWidth / 2 } : l));
    onResize();
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [layout.anchorX]);

  // The head activity turning into a notification surprises the avatar.
  const headKey = activity ? activity.id : null;
  useEffect(() => {
    if (activity?.kind === "notification" && settings.ai.enabled) setAvatarMood("surprised", 1600);
  }, [headKey]);

  // ----- pointer on the island -----
  const hoverRegistered = hoverShown;
  const onPointerEnter = () => setRawHover(true);
  const onPointerLeave = () => {
    if (full && !placing) {
      lean.set(0);
      const p = lastPointer.current;
      const side: Side = p.y > 0.72 ? "bottom" : p.x < 0.5 ? "left" : "right";
      setHoverFrom(side);
      const el = wobbleScope.current as HTMLElement | null;
      if (el && !panel) {
        const s = side === "left" ? -1 : 1;
        followFrames(
          side === "bottom"
            ? animateWobble(el, { y: [0, 5, -1, 0], scaleY: [1, 1.04, 0.99, 1] }, { duration: 0.45 })
            : animateWobble(el, { x: [0, 12 * s, -3 * s, 0], scaleX: [1, 1.03, 0.995, 1] }, { duration: 0.5 }),
        );
      }
    }
    // Without the core nothing else reports that the pointer left.
    if (!inHost) setRawHover(false);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    const fx = r.width > 0 ? (e.clientX - r.left) / r.width : 0.5;
    const fy = r.height > 0 ? (e.clientY - r.top) / r.height : 0.5;
    lastPointer.current = { x: fx, y: fy };
    if (full && !panel && !placing) lean.set((fx - 0.5) * 7);
    if (!hoverRegistered) setHoverFrom(fx < 0.35 ? "left" : fx > 0.65 ? "right" : "top");
    if (placeDrag.current) setPlaceOffset(e.screenX - placeDrag.current.startX);
  };
  useEffect(() => lean.on("change", measure), [lean, measure]);

  // ----- drag to place -----
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!placing || e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    placeDrag.current = { startX: e.screenX };
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const drag = placeDrag.current;
    if (!drag) return;
    placeDrag.current = null;
    const offset = e.screenX - drag.startX;
    const islandLeftEdge = left - placeOffset;
    const centre = e.screenX - e.clientX + islandLeftEdge + size.w / 2 + offset;
    const availLeft = (window.screen as Screen & { availLeft?: number }).availLeft ?? 0;
    const customX = Math.round(centre - availLeft);
    setPlaceOffset(0);
    const profileId = placingProfileId.get() ?? foreground?.profile ?? null;
    update((s) => placeInto(s, profileId, customX));
    placingProfileId.set(null);
    placingMode.set(false);
  };

  // ----- clicks on the pill -----
  const onIslandClick = () => {
    if (placing) return;
    if (state === "rec") openPanel("recorder");
    else if (state === "compact" || (state === "hover" && compact)) openPanel("music");
    else if (state === "activity" && activity) {
      activityQueue.dismiss(activity.id);
      const target = activityPanel[activity.kind];
      if (target) openPanel(target);
    }
  };

  // ----- context menu -----
  const onContextMenu = (e: ReactMouseEvent) => {
    e.preventDefault();
    setMenu({
      x: e.clientX,
      y: e.clientY,
      input: editableAt(e.target),
      selection: window.getSelection()?.toString() ?? "",
    });
  };
  // A press anywhere but on the menu closes it (presses outside the island come as outside clicks).
  useEffect(() => {
    if (!menu) return;
    const onDown = (e: PointerEvent) => {
      if (!(e.target instanceof Node && menuRef.current?.contains(e.target))) setMenu(null);
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [menu]);
  useEffect(() => {
    const suppress = (e: MouseEvent) => e.preventDefault();
    window.addEventListener("contextmenu", suppress);
    return () => window.removeEventListener("contextmenu", suppress);
  }, []);
  const items = menu
    ? menuItems({
        overInput: menu.input !== null,
        selection: menu.selection,
        heldCount: held.length,
        gamer: settings.gamer.enabled,
        lowPower: settings.performance.lowPower,
      })
    : [];
  const chooseMenu = (item: MenuItem) => {
    const m = menu;
    setMenu(null);
    if (m) runMenuItem(item, m, { openPanel, closePanel: () => closePanel(false), update });
  };

  // ----- content by state -----
  // Clicks on the pill's own buttons (avatar, transfer badge) go nowhere while placing.
  const openFromPill = (id: string) => {
    if (!placing) openPanel(id);
  };
  // Drawn at its scale-1 size: the content layer's zoom scales it with the island.
  const avatar = settings.ai.enabled ? <PillAvatar onOpen={() => openFromPill("ai")} /> : null;
  const idleRow = (centred: boolean) => (
    <IdleRow avatar={avatar} privacy={privacy} centred={centred} transferActive={!!transfer?.active} open={openFromPill} />
  );
  const nowPlaying = media ? <NowPlayingRow media={media} avatar={avatar} privacy={privacy} /> : null;
  const contentKey =
    state === "panel" ? "panel-" + openId : state === "activity" && activity ? "act-" + activity.id : state;
  let content: ReactNode = null;
  switch (state) {
    case "drop":
      content = <DropSplitView side={drop!.side} count={drop!.paths.length} />;
      break;
    case "panel": {
      const Panel = panel!.component;
      content = (
        <div className="panel-host" onClick={(e) => e.stopPropagation()}>
          <Suspense fallback={<LoadingDots />}>
            <Panel onClose={() => closePanel(true)} open={openPanel} />
          </Suspense>
        </div>
      );
      break;
    }
    case "activity":
      content = <ActivityView activity={activity!} avatar={avatar} />;
      break;
    case "hover":
      content = (
        <>
          <div className="top-row" style={{ height: settings.size.idleHeight }}>
            {compact && nowPlaying ? nowPlaying : idleRow(true)}
          </div>
          <HoverBar
            bar={bar}
            from={hoverFrom}
            moreOpen={moreOpen}
            onMore={setMoreOpen}
            onOpen={(id) => {
              setHoverShown(false);
              openPanel(id);
            }}
          />
        </>
      );
      break;
    case "rec":
      content = <RecordingPill recorder={recorder!} />;
      break;
    case "held":
      content = <HeldFilesPill open={openPanel} />;
      break;
    case "compact":
      content = nowPlaying;
      break;
    case "gamer":
      content = <GamerBar readings={readings} />;
      break;
    case "idle":
      content = placing ? <div className="placing-row">Arrastra y suelta</div> : idleRow(false);
      break;
  }

  const contentMotion =
    level === "off"
      ? { initial: false as const }
      : {
          initial: { opacity: 0, scale: 0.96, filter: "blur(5px)" },
          animate: { opacity: 1, scale: 1, filter: "blur(0px)", transition: { duration: 0.24, delay: 0.06 } },
          exit: { opacity: 0, scale: 0.98, filter: "blur(4px)", transition: { duration: 0.12 } },
        };

  return (
    <div className="stage">
      <div
        className={"island-anchor align-" + layout.align}
        style={{ left: layout.anchorX + placeOffset, top }}
      >
        <motion.div className="island-lean" style={{ x: lean }}>
          <div ref={wobbleScope} className="island-wobble">
            {notch ? (
              <>
                <span className="ear ear-left" aria-hidden />
                <span className="ear ear-right" aria-hidden />
              </>
            ) : null}
            <motion.div
              ref={islandRef}
              className={
                "island island-pill" +
                (notch ? " notch" : "") +
                (state === "drop" ? " dropping" : "") +
                (placing ? " placing" : "")
              }
              data-state={state}
              aria-label="Venno Island"
              initial={false}
              animate={{
                width: size.w,
                height: size.h,
                borderRadius: notch ? `0px 0px ${size.r}px ${size.r}px` : `${size.r}px`,
              }}
              transition={transitionFor(level, state)}
              onUpdate={measure}
              onAnimationComplete={measure}
              onPointerEnter={onPointerEnter}
              onPointerLeave={onPointerLeave}
              onPointerMove={onPointerMove}
              onPointerDown={onPointerDown}
              onPointerUp={onPointerUp}
              onClick={onIslandClick}
              onContextMenu={onContextMenu}
            >
              <AnimatePresence initial={false}>
                <motion.div
                  key={contentKey}
                  className="island-content"
                  style={{ width: size.w / scale, height: size.h / scale, zoom: scale }}
                  {...contentMotion}
                >
                  {content}
                </motion.div>
              </AnimatePresence>
            </motion.div>
          </div>
        </motion.div>
      </div>
      <AnimatePresence onExitComplete={measure}>
        {menu ? (
          <IslandContextMenu ref={menuRef} menu={menu} items={items} full={full} onChoose={chooseMenu} onFrame={measure} />
        ) : null}
      </AnimatePresence>
    </div>
  );
}

function LoadingDots() {
  return (
    <div className="loading-dots" aria-label="Cargando">
      <span />
      <span />
      <span />
    </div>
  );
}
