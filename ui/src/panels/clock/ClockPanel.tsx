// Clock, world zones, countdown timers and a stopwatch.
import { useState } from "react";
import { useNow } from "../hooks";
import { useLabels } from "../labels";
import { PanelFrame } from "../PanelFrame";
import type { PanelProps } from "../panel";
import { ClockTab } from "./ClockTab";
import { StopwatchTab } from "./StopwatchTab";
import { TimerTab } from "./TimerTab";
import "./clock.css";

type Tab = "clock" | "timer" | "stopwatch";

const TABS: [Tab, string][] = [
  ["clock", "Reloj"],
  ["timer", "Temporizador"],
  ["stopwatch", "Cronómetro"],
];

export default function ClockPanel({ onClose }: PanelProps) {
  const label = useLabels();
  const [tab, setTab] = useState<Tab>("clock");
  // Hundredths move on the stopwatch; whole seconds are enough elsewhere.
  const now = useNow(tab === "stopwatch" ? 60 : 1000);
  return (
    <PanelFrame title={label("clock")} icon="clock-3" onClose={onClose}>
      <div className="tabs" role="tablist">
        {TABS.map(([id, text]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={"clock-tab-btn" + (tab === id ? " on" : "")}
            onClick={() => setTab(id)}
          >
            {text}
          </button>
        ))}
      </div>
      {tab === "clock" ? <ClockTab now={now} /> : tab === "timer" ? <TimerTab now={now} /> : <StopwatchTab now={now} />}
    </PanelFrame>
  );
}
