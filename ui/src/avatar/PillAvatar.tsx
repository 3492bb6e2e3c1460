// The avatar at the end of the pill's rows: its mood, its sleep, and eyes that
// follow the cursor while the core reports it.
import { useEffect, useRef, useState } from "react";
import { listenEvent } from "../ipc";
import { islandEvents } from "../ipc/island";
import { useObservable } from "../lib/observable";
import { usePageShown } from "../lib/pageShown";
import { useSettings } from "../store";
import { Avatar } from "./Avatar";
import { lookFromCursor, type Look } from "./geometry";
import { useAvatarSleep } from "./life";
import { avatarMood } from "./mood";

export interface PillAvatarProps {
  /** The island's size scale. */
  scale?: number;
  /** Called on a click, which goes no further (the pill opens the chat from here). */
  onOpen?: () => void;
}

const AHEAD: Look = { x: 0, y: 0 };

export function PillAvatar({ scale = 1, onOpen }: PillAvatarProps) {
  const { settings } = useSettings();
  const avatar = settings.ai.avatar;
  const mood = useObservable(avatarMood);
  const { asleep, wake } = useAvatarSleep(avatar.sleepAfterMin, usePageShown());
  const [look, setLook] = useState<Look>(AHEAD);
  const box = useRef<HTMLSpanElement>(null);

  useEffect(
    () =>
      listenEvent<[number, number]>(islandEvents.cursor, (p) => {
        if (!Array.isArray(p) || p.length < 2) return;
        wake();
        const el = box.current;
        if (!el) return;
        const r = el.getBoundingClientRect();
        const next = lookFromCursor([Number(p[0]), Number(p[1])], { x: r.left + r.width / 2, y: r.top + r.height / 2 });
        setLook((prev) => (prev.x === next.x && prev.y === next.y ? prev : next));
      }),
    [wake],
  );

  const size = Math.round(avatar.size * scale);
  return (
    <span
      ref={box}
      className="pill-avatar"
      title="Venno AI"
      style={{ display: "inline-flex", cursor: "pointer", flex: "none" }}
      onClick={(e) => {
        e.stopPropagation();
        onOpen?.();
      }}
    >
      <Avatar
        styleId={avatar.style}
        size={size}
        expression={asleep ? "sleep" : mood}
        look={look}
        hue={avatar.hue}
        animation={settings.animations.level}
        ambient={false}
        lively
      />
    </span>
  );
}
