// The root view: one island in the transparent window. Each piece of the
// shell's state lives in its own hook; this file puts them together and
// draws the island box.
import { AnimatePresence, m } from "motion/react";
import { Suspense, useEffect, useRef, useState } from "react";
import { pickerRequest } from "../filebrowser/pickerRequest";
import { inHost } from "../ipc";
import { IslandMotion } from "../lib/IslandMotion";
import { useObservable, useStore } from "../lib/observable";
import { useEscapeKey } from "../lib/useEscapeKey";
import { panelSizeOverride } from "../panels/panel";
import { gamerPills, gamerReadings, useGamerPolling } from "../pill/gamer";
import { shelfPaths } from "../panels/shelf/shelfStore";
import { useSettings } from "../store";
import { activityQueue } from "./activities";
import { IslandContextMenu } from "./deferredViews";
import { IslandContent } from "./IslandContent";
import { notificationStore, notify } from "./notifications";
import { pillClick } from "./pillClick";
import { islandHidden, panelDropHandlers, pendingAiFiles, placingMode } from "./shellStores";
import { anchorFor, onDevicePixels } from "./sizes";
import { applyTheme } from "./theme";
import { useContextMenu } from "./useContextMenu";
import { useCoreState } from "./useCoreState";
import { useDisplay } from "./useDisplay";
import { useDropRouting } from "./useDropRouting";
import { useHeadActivity } from "./useHeadActivity";
import { useHitRect } from "./useHitRect";
import { useHoverIntent } from "./useHoverIntent";
import { useJelly } from "./useJelly";
import { usePanelHost } from "./usePanelHost";
import { usePlaceDrag } from "./usePlaceDrag";
import { useTrackingSwitches } from "./useTrackingSwitches";
import "./island.css";

// A test harness that asked for the page's stores gets the island's too.
if (typeof window !== "undefined" && window.__VENNO_TEST__) {
  window.__VENNO_TEST__.island = { activityQueue, notify, pendingAiFiles, pickerRequest, placingMode, shelfPaths };
}

function transitionFor(level: string, dropping: boolean) {
  if (level === "off") return { duration: 0 };
  if (level === "reduced") return { duration: 0.18, ease: "easeOut" as const };
  return dropping
    ? { type: "spring" as const, stiffness: 360, damping: 26, mass: 0.9 }
    : { type: "spring" as const, stiffness: 420, damping: 34, mass: 0.9 };
}

export function IslandShell() {
  const { settings, update } = useSettings();
  const level = settings.animations.level;
  useEffect(() => {
    applyTheme(settings);
    notificationStore.configure(settings);
  }, [settings]);

  const placing = useObservable(placingMode);
  const hidden = useObservable(islandHidden);
  const held = useObservable(shelfPaths);
  const sizeOverride = useObservable(panelSizeOverride);
  // Only the number of pills sizes the island: a new figure redraws the bar alone.
  const gamerPillCount = useStore(gamerReadings.subscribe, () => gamerPills(gamerReadings.get()).length);
  const activity = useHeadActivity(settings.ai.enabled);

  const hover = useHoverIntent(settings.hover.enabled);
  // Opening a panel closes the menu; the menu's items open panels.
  const panels = usePanelHost({ onOpen: () => menu.close(), onHeldClose: hover.hold });
  const core = useCoreState({ openPanelId: panels.current, settings: () => settings });
  const menu = useContextMenu(
    { heldCount: held.length, gamer: settings.gamer.enabled, lowPower: settings.performance.lowPower },
    { openPanel: panels.open, closePanel: () => panels.close(false), update },
  );

  const gamerFlag = core.foreground ? core.foreground.gamer : settings.gamer.enabled;
  // The statistics keep coming while the flag holds, whatever the island shows.
  useGamerPolling(gamerFlag);

  const centre = useRef(0);
  const drops = useDropRouting({
    centre: () => centre.current,
    openPanelId: panels.current,
    openPanel: panels.open,
    shelfMinutes: settings.shelfMinutes,
  });
  const privacy = core.privacy;
  const display = useDisplay({
    settings,
    layout: core.layout,
    media: core.media,
    lastPlaying: core.lastPlaying,
    dropping: drops.drop !== null,
    panel: panels.panel,
    panelSizeOverride: sizeOverride,
    activityKind: activity?.kind ?? null,
    hoverShown: hover.shown,
    moreOpen: hover.moreOpen,
    recording: core.recorder !== null,
    placing,
    gamer: gamerFlag,
    gamerPills: gamerPillCount,
    extras: {
      avatar: settings.ai.enabled,
      privacyInUse: (privacy?.cameraInUseBy?.length ?? 0) > 0 || (privacy?.micInUseBy?.length ?? 0) > 0,
      held: held.length > 0,
      transferActive: !!core.transfer?.active,
    },
  });
  const { state, size, top, notch } = display;

  const place = usePlaceDrag({
    placing,
    left: display.left,
    width: size.w,
    foregroundProfile: core.foreground?.profile ?? null,
    update,
  });
  const left = onDevicePixels(display.left + place.offset, core.layout.scale);
  centre.current = left + size.w / 2;

  const box = {
    width: size.w,
    height: size.h,
    borderRadius: notch ? `0px 0px ${size.r}px ${size.r}px` : `${size.r}px`,
  };
  // The animation code arrives after the first paint (motionFeatures), so the
  // pill starts from the box it was first drawn with: a size that changed
  // before then is reached with the usual spring, not left behind.
  const [firstBox] = useState(box);

  const islandRef = useRef<HTMLDivElement>(null);
  const hit = useHitRect(islandRef, menu.ref, [size.w, size.h, left, top, menu.menu]);
  const jelly = useJelly({
    full: level === "full",
    placing,
    panelOpen: panels.panel !== undefined,
    hoverShown: hover.shown,
    dpr: core.layout.scale,
    measure: hit.measure,
    followFrames: hit.followFrames,
  });

  const watchOutside = panels.panel !== undefined || menu.menu !== null;
  const openPanelId = panels.panel?.id;
  const outsideTakesDrops = useStore(panelDropHandlers.subscribe, () =>
    openPanelId === undefined ? false : panelDropHandlers.get(openPanelId) !== undefined,
  );
  useTrackingSwitches({
    // The gaze follows the pointer only where it can be seen: the cursor
    // thread's polls cost the core and the web process even while hidden.
    trackCursor: settings.ai.enabled && !hidden && !panels.panel && settings.ai.avatar.followMouse && level !== "off",
    watchOutside,
    outsideTakesDrops,
    focusable: !!panels.panel?.kbd,
  });
  useEscapeKey(watchOutside, () => (menu.menu ? menu.close() : panels.close(true)));

  const onClick = () => {
    const click = pillClick(state, display.compact, activity, placing);
    if (click.dismiss) activityQueue.dismiss(click.dismiss);
    if (click.open) panels.open(click.open);
  };

  return (
    <IslandMotion>
      <div className="stage">
        <div
          className={"island-anchor align-" + core.layout.align}
          style={{ left: anchorFor(left, core.layout.align, size.w), top }}
        >
          <m.div className="island-lean" style={{ x: jelly.lean }}>
            <div ref={jelly.scope} className="island-wobble">
              {notch ? (
                <>
                  <span className="ear ear-left" aria-hidden />
                  <span className="ear ear-right" aria-hidden />
                </>
              ) : null}
              <m.div
                ref={islandRef}
                className={
                  "island island-pill" +
                  (notch ? " notch" : "") +
                  (state === "drop" ? " dropping" : "") +
                  (placing ? " placing" : "")
                }
                data-state={state}
                aria-label="Venno Island"
                initial={firstBox}
                animate={box}
                transition={transitionFor(level, state === "drop")}
                onUpdate={hit.measure}
                onAnimationComplete={hit.measure}
                onPointerEnter={() => hover.setRaw(true)}
                onPointerLeave={() => {
                  jelly.onPointerLeave();
                  // Without the core nothing else reports that the pointer left.
                  if (!inHost) hover.setRaw(false);
                }}
                onPointerMove={(e) => {
                  jelly.onPointerMove(e);
                  place.onPointerMove(e);
                }}
                onPointerDown={place.onPointerDown}
                onPointerUp={place.onPointerUp}
                onClick={onClick}
                onContextMenu={menu.onContextMenu}
              >
                <IslandContent
                  display={display}
                  core={core}
                  activity={activity}
                  drop={drops.drop}
                  panels={panels}
                  placing={placing}
                  hover={{
                    from: jelly.hoverFrom,
                    moreOpen: hover.moreOpen,
                    setMoreOpen: hover.setMoreOpen,
                    hide: hover.hide,
                  }}
                />
              </m.div>
            </div>
          </m.div>
        </div>
        <Suspense fallback={null}>
          <AnimatePresence onExitComplete={hit.measure}>
            {menu.menu ? (
              <IslandContextMenu
                ref={menu.ref}
                menu={menu.menu}
                items={menu.items}
                full={level === "full"}
                onChoose={menu.choose}
                onFrame={hit.measure}
              />
            ) : null}
          </AnimatePresence>
        </Suspense>
      </div>
    </IslandMotion>
  );
}
