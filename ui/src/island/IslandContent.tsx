// What the island shows in each display state, on a layer keyed by state that
// cross-fades when the state changes.
import { AnimatePresence, m } from "motion/react";
import { Suspense, type ReactNode } from "react";
import { PillAvatar } from "../avatar";
import { LiveGamerBar } from "../pill/GamerBar";
import { IdleRow } from "../pill/IdleRow";
import { NowPlayingRow } from "../pill/NowPlayingRow";
import { HeldFilesPill } from "../panels/shelf/HeldFilesPill";
import { useSettings } from "../store";
import type { Activity } from "./activities";
import { ActivityView, DropSplitView, HoverBar, RecordingPill } from "./deferredViews";
import type { Side } from "./HoverBar";
import type { CoreState } from "./useCoreState";
import type { Display } from "./useDisplay";
import type { DropRecord } from "./useDropRouting";
import type { PanelHost } from "./usePanelHost";
import "./IslandContent.css";

export interface IslandContentProps {
  display: Display;
  core: CoreState;
  activity: Activity | null;
  drop: DropRecord | null;
  panels: PanelHost;
  placing: boolean;
  hover: { from: Side; moreOpen: boolean; setMoreOpen(open: boolean): void; hide(): void };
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

export function IslandContent({ display, core, activity, drop, panels, placing, hover }: IslandContentProps) {
  const { settings } = useSettings();
  const { state, compact, bar, size, scale } = display;
  const { privacy, recorder, transfer, media } = core;
  // Clicks on the pill's own buttons (avatar, transfer badge) go nowhere while placing.
  const openFromPill = (id: string) => {
    if (!placing) panels.open(id);
  };
  // Drawn at its scale-1 size: the content layer's zoom scales it with the island.
  const avatar = settings.ai.enabled ? <PillAvatar onOpen={() => openFromPill("ai")} /> : null;
  const idleRow = (centred: boolean) => (
    <IdleRow
      avatar={avatar}
      privacy={privacy}
      centred={centred}
      transferActive={!!transfer?.active}
      open={openFromPill}
    />
  );
  const nowPlaying = media ? <NowPlayingRow media={media} avatar={avatar} privacy={privacy} /> : null;

  let content: ReactNode = null;
  switch (state) {
    case "drop":
      content = drop ? <DropSplitView side={drop.side} count={drop.paths.length} /> : null;
      break;
    case "panel": {
      const Panel = panels.panel!.component;
      content = (
        <div className="panel-host" onClick={(e) => e.stopPropagation()}>
          <Suspense fallback={<LoadingDots />}>
            <Panel onClose={() => panels.close(true)} open={panels.open} />
          </Suspense>
        </div>
      );
      break;
    }
    case "activity":
      content = activity ? <ActivityView activity={activity} avatar={avatar} /> : null;
      break;
    case "hover":
      content = (
        <>
          <div className="top-row" style={{ height: settings.size.idleHeight }}>
            {compact && nowPlaying ? nowPlaying : idleRow(true)}
          </div>
          <HoverBar
            bar={bar}
            from={hover.from}
            moreOpen={hover.moreOpen}
            onMore={hover.setMoreOpen}
            onOpen={(id) => {
              hover.hide();
              panels.open(id);
            }}
          />
        </>
      );
      break;
    case "rec":
      content = recorder ? <RecordingPill recorder={recorder} /> : null;
      break;
    case "held":
      content = <HeldFilesPill open={panels.open} />;
      break;
    case "compact":
      content = nowPlaying;
      break;
    case "gamer":
      content = <LiveGamerBar />;
      break;
    case "idle":
      content = placing ? <div className="placing-row">Arrastra y suelta</div> : idleRow(false);
      break;
  }

  const key =
    state === "panel" ? "panel-" + panels.panel!.id : state === "activity" && activity ? "act-" + activity.id : state;
  const fade =
    settings.animations.level === "off"
      ? { initial: false as const }
      : {
          initial: { opacity: 0, scale: 0.96, filter: "blur(5px)" },
          animate: { opacity: 1, scale: 1, filter: "blur(0px)", transition: { duration: 0.24, delay: 0.06 } },
          exit: { opacity: 0, scale: 0.98, filter: "blur(4px)", transition: { duration: 0.12 } },
        };
  return (
    <AnimatePresence initial={false}>
      <m.div
        key={key}
        className="island-content"
        style={{ width: size.w / scale, height: size.h / scale, zoom: scale }}
        {...fade}
      >
        {/* The views the resting pill never shows load after the first frame. */}
        <Suspense fallback={null}>{content}</Suspense>
      </m.div>
    </AnimatePresence>
  );
}
