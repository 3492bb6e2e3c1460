// The conversation with Venno AI: the avatar's stage on the side, the thread,
// attachments, dictation and the composer. The logic lives in chatSession.
import { Maximize2, Minimize2, Settings as SettingsIcon, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import { avatarMood, type Expression } from "../../avatar";
import { FileBrowser } from "../../filebrowser";
import type { VoiceEvent } from "../../ipc";
import { devicesEvents } from "../../ipc/devices";
import { panelDropHandlers } from "../../island/shellStores";
import { useLatest } from "../../lib/useLatest";
import { useObservable } from "../../lib/observable";
import type { BlockActions } from "../../registry";
import { loadHighlighter } from "../../registry/highlight";
import { useSettings } from "../../store";
import { useEvent } from "../hooks";
import { PanelFrame } from "../PanelFrame";
import { panelSizeOverride, type PanelProps } from "../panel";
import { sendablePaths } from "./attachments";
import { createChatSession, type Look } from "./chatSession";
import { AttachmentRow, Composer, VoiceErrorBar } from "./Composer";
import { SideStage } from "./SideStage";
import { providerName } from "./systemPrompt";
import { Thread } from "./Thread";
import "./chat.css";

export const EXPANDED_SIZE = { w: 780, h: 580 };
const WARM_UP_MS = 300;

const clampLook = (v: number) => Math.round(Math.max(-1, Math.min(1, v)) * 10) / 10;

export default function ChatPanel({ onClose, open }: PanelProps) {
  const { settings } = useSettings();
  const latest = useLatest(settings);
  const [session] = useState(() => createChatSession(() => latest.current));
  const view = useObservable(session.view);
  const mood = useObservable(avatarMood);
  const size = useObservable(panelSizeOverride);
  const [picking, setPicking] = useState(false);
  const avatar = useRef<HTMLDivElement>(null);
  const expanded = size !== null;

  useEffect(() => {
    session.reopen();
    const unregister = panelDropHandlers.register("ai", (paths) => void session.attach(paths));
    void session.takePending();
    return () => {
      unregister();
      session.close();
      panelSizeOverride.set(null);
    };
  }, [session]);

  // A reply's code and charts draw with libraries loaded on first use; load
  // them while the panel rests rather than in the middle of typing one out.
  useEffect(() => {
    const warm = setTimeout(() => {
      void loadHighlighter().catch(() => {});
      void import("recharts").catch(() => {});
    }, WARM_UP_MS);
    return () => clearTimeout(warm);
  }, []);

  useEvent<VoiceEvent>(devicesEvents.voice, (e) => {
    if (e && typeof e.kind === "string") session.onVoice(e);
  });

  const actions = useMemo<BlockActions>(
    () => ({ send: (text) => session.send(text, { fromReply: true }), open }),
    [session, open],
  );

  const provider = settings.ai.provider;
  const listening = view.dictation.listening;
  const expression: Expression = view.busy
    ? "thinking"
    : view.talking
      ? "talking"
      : listening || mood === "idle"
        ? "listening"
        : mood;
  const status =
    provider === "none"
      ? "Sin conectar"
      : view.busy
        ? "Pensando…"
        : view.talking
          ? "Hablando…"
          : providerName(provider);

  const follow = (e: PointerEvent) => {
    const box = avatar.current?.getBoundingClientRect();
    if (!box) return;
    const look: Look = {
      x: clampLook((e.clientX - (box.left + box.width / 2)) / 260),
      y: clampLook((e.clientY - (box.top + box.height / 2)) / 160),
    };
    session.setLook(look);
  };

  const canSend = !view.busy && (view.composer.trim() !== "" || sendablePaths(view.chips).length > 0);

  return (
    <div className="chat-panel" onPointerMove={follow}>
      <PanelFrame
        title="Venno AI"
        icon="bot"
        onClose={onClose}
        bodyClass="chat-body"
        actions={
          <>
            <button
              type="button"
              className="icon-btn"
              title="Borrar conversación"
              aria-label="Borrar conversación"
              onClick={session.clear}
            >
              <Trash2 size={15} />
            </button>
            <button
              type="button"
              className="icon-btn"
              title="Ajustes de Venno AI"
              aria-label="Ajustes de Venno AI"
              onClick={() => open("settings")}
            >
              <SettingsIcon size={15} />
            </button>
            <button
              type="button"
              className="icon-btn"
              title={expanded ? "Reducir" : "Ampliar"}
              aria-label={expanded ? "Reducir" : "Ampliar"}
              onClick={() => panelSizeOverride.set(expanded ? null : EXPANDED_SIZE)}
            >
              {expanded ? <Minimize2 size={15} /> : <Maximize2 size={15} />}
            </button>
          </>
        }
        overlay={
          picking ? (
            <FileBrowser
              title="Adjuntar a Venno AI"
              multiple
              onPick={(paths) => {
                setPicking(false);
                void session.attach(paths);
              }}
              onCancel={() => setPicking(false)}
            />
          ) : null
        }
      >
        <div className="chat-layout">
          <SideStage
            ref={avatar}
            settings={settings}
            expression={expression}
            look={view.look}
            nod={view.nod}
            sparkles={view.sparkles}
            expanded={expanded}
            status={status}
            halo={view.busy ? "think" : view.talking ? "talk" : "idle"}
            busy={view.busy}
            onQuick={(quick) => void session.send(view.composer, { quick })}
            onAttach={() => setPicking(true)}
          />
          <div className="chat-main">
            <Thread entries={view.entries} busy={view.busy} actions={actions} onTyped={session.finishTypeout} />
            <AttachmentRow chips={view.chips} onRemove={session.removeChip} />
            <VoiceErrorBar
              error={view.dictation.error}
              onFix={session.openVoiceSettings}
              onClose={session.dismissVoiceError}
            />
            <Composer
              text={view.composer}
              listening={listening}
              hasChips={view.chips.length > 0}
              canSend={canSend}
              orb={view.orb}
              onType={session.typed}
              onSubmit={session.submit}
              onAttach={() => setPicking(true)}
              onMic={session.toggleMic}
            />
          </div>
        </div>
      </PanelFrame>
    </div>
  );
}
