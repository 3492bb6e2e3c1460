// The theme's class and variables on the document root.
import { MotionGlobalConfig } from "motion/react";
import type { Settings } from "../store";
import "./theme.css";

export function applyTheme(settings: Settings, root: HTMLElement = document.documentElement): void {
  const level = settings.animations.level;
  root.className =
    "theme-" + settings.theme.id + (level === "off" ? " anim-off" : level === "reduced" ? " reduced" : "");
  root.style.setProperty("--accent", settings.theme.accent);
  root.style.setProperty("--music", settings.theme.musicColor);
  root.style.setProperty("--ai", settings.theme.aiColor);
  root.style.setProperty("--glass", String(settings.theme.glassOpacity));
  root.style.setProperty("--icon-gap", `${settings.size.iconGap}px`);
  root.lang = settings.language;
  // With animations off every spring and keyframe jumps to its end at once.
  MotionGlobalConfig.skipAnimations = level === "off";
}
