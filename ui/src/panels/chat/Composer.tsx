// Below the thread: the attachment chips, the dictation's error bar and the
// composer with its attach, microphone and send buttons.
import { Mic, MicOff, Paperclip, SendHorizontal, X } from "lucide-react";
import { useEffect, useRef, type KeyboardEvent } from "react";
import { FileThumb } from "../shelf/FileThumb";
import type { PendingAttachment } from "./attachments";
import type { VoiceError } from "./dictation";
import { COMPOSER_MAX } from "./chatSession";

const THUMB_KINDS: Record<string, string> = { image: "image", pdf: "pdf", text: "text" };

export function AttachmentRow({ chips, onRemove }: { chips: PendingAttachment[]; onRemove(path: string): void }) {
  if (chips.length === 0) return null;
  return (
    <div className="chat-chips">
      {chips.map((chip) => (
        <div key={chip.path} className={"chat-chip" + (chip.kind === "error" ? " error" : "")} title={chip.path}>
          <FileThumb path={chip.path} kind={THUMB_KINDS[chip.kind]} size={26} />
          <div className="chat-chip-text">
            <div className="chat-chip-name">{chip.name}</div>
            <div className="chat-chip-info">{chip.info}</div>
          </div>
          <button
            type="button"
            className="icon-btn chat-chip-remove"
            title="Quitar"
            aria-label="Quitar"
            onClick={() => onRemove(chip.path)}
          >
            <X size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}

export function VoiceErrorBar({ error, onFix, onClose }: { error: VoiceError | null; onFix(): void; onClose(): void }) {
  if (!error) return null;
  return (
    <div className="chat-voice-error" role="status">
      <MicOff size={14} />
      <span className="chat-voice-message">{error.message}</span>
      {error.fix ? (
        <button type="button" className="btn" onClick={onFix}>
          Abrir Configuración
        </button>
      ) : null}
      <button type="button" className="icon-btn" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
        <X size={14} />
      </button>
    </div>
  );
}

export interface ComposerProps {
  text: string;
  listening: boolean;
  hasChips: boolean;
  canSend: boolean;
  orb: number;
  onType(text: string): void;
  onSubmit(): void;
  onAttach(): void;
  onMic(): void;
}

export function Composer(p: ComposerProps) {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  const placeholder = p.listening
    ? "Te escucho… habla con normalidad"
    : p.hasChips
      ? "¿Qué quieres saber de esto?"
      : "Habla con Venno AI…";
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      p.onSubmit();
    }
  };
  return (
    <div className="chat-composer">
      <button
        type="button"
        className="icon-btn"
        title="Adjuntar archivos"
        aria-label="Adjuntar archivos"
        onClick={p.onAttach}
      >
        <Paperclip size={16} />
      </button>
      <textarea
        ref={field}
        className="field chat-input"
        rows={1}
        maxLength={COMPOSER_MAX}
        value={p.text}
        placeholder={placeholder}
        onChange={(e) => p.onType(e.currentTarget.value)}
        onKeyDown={onKey}
      />
      <button
        type="button"
        className={"icon-btn chat-mic" + (p.listening ? " on" : "")}
        title={p.listening ? "Parar el dictado" : "Dictar por voz"}
        aria-label={p.listening ? "Parar el dictado" : "Dictar por voz"}
        onClick={p.onMic}
      >
        {p.listening ? <MicOff size={16} /> : <Mic size={16} />}
      </button>
      <button type="button" className="btn primary chat-send" disabled={!p.canSend} onClick={p.onSubmit}>
        <SendHorizontal size={14} />
        <span>Enviar</span>
      </button>
      {p.orb > 0 ? <span key={p.orb} className="chat-orb" aria-hidden /> : null}
    </div>
  );
}
