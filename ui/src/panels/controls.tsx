// Small controls shared by the panels.
import type { CSSProperties } from "react";
import "./panelStyles.css";

export function Toggle({ on, onChange, label }: { on: boolean; onChange(on: boolean): void; label?: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={"toggle" + (on ? " on" : "")}
      onClick={() => onChange(!on)}
    >
      <span className="toggle-knob" />
    </button>
  );
}

export interface SliderProps {
  value: number;
  min?: number;
  max?: number;
  step?: number;
  onChange(value: number): void;
  label?: string;
}

export function Slider({ value, min = 0, max = 1, step = 0.01, onChange, label }: SliderProps) {
  const pct = max > min ? Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100)) : 0;
  return (
    <input
      type="range"
      className="slider"
      aria-label={label}
      min={min}
      max={max}
      step={step}
      value={value}
      style={{ "--fill": `${pct}%` } as CSSProperties}
      onChange={(e) => onChange(Number(e.currentTarget.value))}
    />
  );
}

export type Status = "online" | "offline" | "degraded" | "unknown";

export function StatusDot({ status }: { status: Status }) {
  return <span className={"status-dot " + status} />;
}
