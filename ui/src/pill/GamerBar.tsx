// Gamer mode's pill: ping, processor, memory, graphics and battery at a glance.
import { BatteryCharging, BatteryMedium, Cpu, Gauge, MemoryStick, MonitorPlay, type LucideIcon } from "lucide-react";
import { m } from "motion/react";
import { useObservable } from "../lib/observable";
import { gamerPills, gamerReadings, meterPercent, type GamerPill, type GamerReadings } from "./gamer";
import { useSteppedWidth } from "../lib/steppedWidth";
import "./pill.css";

const METER_EASE_MS = 600;

function Meter({ fraction }: { fraction: number }) {
  const line = useSteppedWidth<HTMLSpanElement>(meterPercent(fraction), METER_EASE_MS);
  return (
    <span className="gamer-meter-track">
      <span ref={line} className="gamer-meter" />
    </span>
  );
}

const ICONS: Record<GamerPill["icon"], LucideIcon> = {
  gauge: Gauge,
  cpu: Cpu,
  "memory-stick": MemoryStick,
  "monitor-play": MonitorPlay,
  "battery-charging": BatteryCharging,
  "battery-medium": BatteryMedium,
};

export function GamerBar({ readings }: { readings: GamerReadings }) {
  const pills = gamerPills(readings);
  if (pills.length === 0) return <div className="gamer-bar gamer-empty">Midiendo…</div>;
  return (
    <div className="gamer-bar">
      {pills.map((p, i) => {
        const Icon = ICONS[p.icon];
        return (
          <m.span
            key={p.id}
            className="gamer-pill"
            data-pill={p.id}
            title={p.tooltip}
            initial={{ opacity: 0, y: -4, scale: 0.8 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            transition={{ type: "spring", stiffness: 500, damping: 26, delay: 0.04 * i }}
            style={{ ["--pill" as string]: p.color }}
          >
            <span className="gamer-icon">
              <Icon size={11} strokeWidth={2.4} color={p.color} />
            </span>
            <span className="gamer-value">{p.value}</span>
            {p.meter !== null ? <Meter fraction={p.meter} /> : null}
          </m.span>
        );
      })}
    </div>
  );
}

/** The bar fed by the polled statistics: each new answer redraws it alone. */
export function LiveGamerBar() {
  return <GamerBar readings={useObservable(gamerReadings)} />;
}
