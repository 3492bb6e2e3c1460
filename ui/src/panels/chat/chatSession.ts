// One open chat panel's conversation and everything that changes it: sending
// (local commands, quick contexts, the request), attachments, dictation and
// the typing out of replies. Plain state in an observable; the view reads it.
import { setAvatarMood, type Expression } from "../../avatar";
import { errorText, type ChatReply, type VoiceEvent } from "../../ipc";
import { aiApi } from "../../ipc/ai";
import { devicesApi } from "../../ipc/devices";
import { tasksApi } from "../../ipc/tasks";
import { observable } from "../../lib/observable";
import { createMemoryNote, memorySummary, resolveVaultRoot } from "../../registry/notes";
import { pendingAiFiles } from "../../island/shellStores";
import type { Settings } from "../../store";
import { previewChips, sendablePaths, withChips, type PendingAttachment } from "./attachments";
import { dictationStep, idleDictation, startDictation, type Dictation } from "./dictation";
import { errorEntry, loadHistory, messagesToSend, storeHistory, userEntry, type ChatEntry } from "./entries";
import { localCommand, rememberedText, taskCreatedText, type LocalCommand } from "./localCommands";
import { quickContext, quickQuestion, quickShownText, type QuickAction } from "./quickContexts";
import { systemPrompt } from "./systemPrompt";

export interface Look {
  x: number;
  y: number;
}

export interface ChatView {
  entries: ChatEntry[];
  chips: PendingAttachment[];
  composer: string;
  /** The waiting look: a request has been pending for a while. */
  busy: boolean;
  /** A reply is being typed out. */
  talking: boolean;
  look: Look;
  sparkles: number;
  orb: number;
  nod: number;
  dictation: Dictation;
}

export const COMPOSER_MAX = 4000;
/** A request answered sooner never shows the waiting look. */
export const WAITING_DELAY_MS = 450;
export const DICTATION_LANG = "es-ES";

export const NO_PROVIDER_TEXT =
  "Aún no tengo cerebro conectado 😅. Elige un proveedor (hay gratuitos, como **NVIDIA Build**) en **Ajustes → Venno AI**.";
export const FILES_SHOWN_TEXT = "Analiza estos archivos";
export const FILES_SENT_TEXT = "Analiza estos archivos: dime qué son, resume su contenido y lo más importante.";
export const EMPTY_REPLY_TEXT = "(respuesta vacía)";

export interface SendOptions {
  quick?: QuickAction;
  /** Attachments to send instead of the row's sendable chips. */
  paths?: string[];
  /** The text comes from a reply's button or form: it goes to the provider as it is. */
  fromReply?: boolean;
  /** Held while a request was pending: what the user typed meanwhile stays in the composer. */
  held?: boolean;
}

export function replyText(reply: ChatReply): string {
  const text = reply.text || EMPTY_REPLY_TEXT;
  return reply.notice ? `${text}\n\n> [!NOTE] ${reply.notice}` : text;
}

export type ChatSession = ReturnType<typeof createChatSession>;

export function createChatSession(settings: () => Settings) {
  const view = observable<ChatView>({
    entries: settings().ai.keepHistory ? loadHistory() : [],
    chips: [],
    composer: "",
    busy: false,
    talking: false,
    look: { x: 0, y: 0 },
    sparkles: 0,
    orb: 0,
    nod: 0,
    dictation: idleDictation,
  });
  // Set the moment a send starts, so a second Enter cannot send twice while
  // the waiting look is still to come.
  let inFlight = false;
  // A reply's buttons and forms pressed meanwhile go, in order, once it ends.
  let held: { text: string; done(sent: boolean): void }[] = [];
  let autoSent = false;
  let open = true;

  const patch = (part: Partial<ChatView>) => view.set({ ...view.get(), ...part });
  const mood = (expression: Expression, ms?: number) => {
    if (open) setAvatarMood(expression, ms);
  };

  function setEntries(entries: ChatEntry[]) {
    patch({ entries });
    if (settings().ai.keepHistory) storeHistory(entries);
  }
  const append = (...added: ChatEntry[]) => setEntries([...view.get().entries, ...added]);
  const celebrate = () => {
    patch({ sparkles: view.get().sparkles + 1 });
    mood("happy");
  };

  async function runLocal(command: LocalCommand, text: string): Promise<boolean> {
    try {
      if (command.kind === "remember") {
        const root = await resolveVaultRoot(settings().memory.vault);
        const id = await createMemoryNote(root, { title: command.title, content: command.content });
        append(userEntry(text), { role: "assistant", content: rememberedText(id), local: true, fresh: true });
      } else {
        await tasksApi.save({ title: command.title });
        append(userEntry(text), {
          role: "assistant",
          content: taskCreatedText(command.title),
          local: true,
          fresh: true,
        });
      }
      celebrate();
      return true;
    } catch (e) {
      append(errorEntry(errorText(e)));
      return false;
    }
  }

  async function request(s: Settings, messages: ReturnType<typeof messagesToSend>, paths: string[], memory: string) {
    const waiting = setTimeout(() => patch({ busy: true }), WAITING_DELAY_MS);
    try {
      const reply = await aiApi.chat({
        provider: s.ai.provider,
        ...(s.ai.model ? { model: s.ai.model } : {}),
        ...(s.ai.baseUrl ? { baseUrl: s.ai.baseUrl } : {}),
        effort: s.ai.effort,
        system: systemPrompt(s, memory),
        messages,
        attachments: paths,
      });
      patch({ busy: false, talking: true, look: { x: 0.8, y: 0.15 }, sparkles: view.get().sparkles + 1 });
      append({ role: "assistant", content: replyText(reply), fresh: true });
    } catch (e) {
      patch({ busy: false });
      append(errorEntry(errorText(e)));
      mood("error");
    } finally {
      clearTimeout(waiting);
    }
  }

  /** Answers whether the message went into the conversation. */
  async function send(text: string, options: SendOptions = {}): Promise<boolean> {
    const trimmed = text.trim();
    const paths = options.paths ?? sendablePaths(view.get().chips);
    const { quick } = options;
    if (trimmed === "" && !quick && paths.length === 0) return false;
    if (inFlight) {
      if (!options.fromReply || !open) return false;
      return new Promise((done) => held.push({ text, done }));
    }
    inFlight = true;
    try {
      patch({ ...(options.held ? {} : { composer: "" }), orb: view.get().orb + 1, look: { x: 0.2, y: -0.2 } });
      mood("receiving", 500);

      const command = options.fromReply ? null : localCommand(trimmed);
      if (command) return await runLocal(command, trimmed);
      settleTypeout();

      const shown = trimmed || (quick ? quickShownText[quick] : FILES_SHOWN_TEXT);
      const s = settings();
      if (s.ai.provider === "none") {
        append(userEntry(shown, paths), errorEntry(NO_PROVIDER_TEXT));
        mood("error");
        return true;
      }

      let sent = trimmed || FILES_SENT_TEXT;
      if (quick) {
        try {
          sent = (await quickContext(quick, s.weather.city)) + "\n\n" + (trimmed || quickQuestion[quick]);
        } catch (e) {
          append(errorEntry(errorText(e)));
          return false;
        }
      }
      const messages = messagesToSend(view.get().entries, sent);
      const memory = s.memory.useInChat
        ? await resolveVaultRoot(s.memory.vault)
            .then(memorySummary)
            .catch(() => "")
        : "";
      append(userEntry(shown, paths));
      patch({ chips: [] });
      await request(s, messages, paths, memory);
      return true;
    } finally {
      inFlight = false;
      const next = held.shift();
      if (next) void send(next.text, { fromReply: true, held: true }).then(next.done, () => next.done(false));
    }
  }

  /** Drops the held sends: nothing goes out for a panel that closed. */
  function dropHeld() {
    const dropped = held;
    held = [];
    for (const h of dropped) h.done(false);
  }

  /** Previews the first paths of an addition and adds their chips; answers the new chips. */
  async function attach(paths: string[]): Promise<PendingAttachment[]> {
    if (paths.length === 0) return [];
    const chips = await previewChips(paths);
    patch({ chips: withChips(view.get().chips, chips) });
    mood("surprised", 900);
    return chips;
  }

  /** Files handed over before the panel opened: attached, and sent once per panel when they can be. */
  async function takePending() {
    const paths = pendingAiFiles.get();
    if (paths.length === 0) return;
    pendingAiFiles.set([]);
    const chips = await attach(paths);
    const sendable = sendablePaths(chips);
    if (autoSent || settings().ai.provider === "none" || sendable.length === 0) return;
    autoSent = true;
    await send("", { paths: sendable });
  }

  function finishTypeout() {
    settleTypeout();
    patch({ look: { x: 0.3, y: 0.1 } });
  }

  /** A reply still typing out is shown whole: a new message ends its turn. */
  function settleTypeout() {
    const entries = view.get().entries;
    if (entries.some((e) => e.fresh)) setEntries(entries.map((e) => (e.fresh ? { ...e, fresh: false } : e)));
    if (view.get().talking) patch({ talking: false });
  }

  function typed(text: string) {
    patch({ composer: text.slice(0, COMPOSER_MAX), nod: view.get().nod + 1, look: { x: 0.5, y: 0.9 } });
  }

  function stopVoice() {
    devicesApi.voiceStop().catch(() => {});
  }

  function toggleMic() {
    const { dictation, composer } = view.get();
    if (dictation.listening) return stopVoice();
    patch({ dictation: startDictation(dictation, composer) });
    devicesApi.voiceStart(DICTATION_LANG).catch((e) => {
      patch({ dictation: { ...view.get().dictation, listening: false, error: { message: errorText(e) } } });
    });
  }

  function onVoice(event: VoiceEvent) {
    const current = view.get();
    const step = dictationStep(current.dictation, event);
    patch({
      dictation: step.dictation,
      ...(step.composer !== undefined ? { composer: step.composer.slice(0, COMPOSER_MAX) } : {}),
      ...(step.nod ? { nod: current.nod + 1 } : {}),
    });
    if (step.ended && settings().ai.voiceAutoSend) void send(view.get().composer);
  }

  function openVoiceSettings() {
    const fix = view.get().dictation.error?.fix;
    if (!fix) return;
    devicesApi.voiceOpenSettings(fix).catch((e) => {
      patch({ dictation: { ...view.get().dictation, error: { message: errorText(e) } } });
    });
  }

  /** Enter or the send button: stops a running dictation first. */
  function submit() {
    const { dictation, composer } = view.get();
    if (dictation.listening) {
      stopVoice();
      // What was dictated goes now; the end of the dictation must not bring it back.
      patch({ dictation: { ...dictation, base: "", committed: "", partial: "" } });
    }
    void send(composer);
  }

  return {
    view,
    send,
    submit,
    attach,
    takePending,
    finishTypeout,
    typed,
    toggleMic,
    onVoice,
    openVoiceSettings,
    dismissVoiceError: () => patch({ dictation: { ...view.get().dictation, error: null } }),
    removeChip: (path: string) => patch({ chips: view.get().chips.filter((c) => c.path !== path) }),
    clear: () => setEntries([]),
    setLook: (look: Look) => {
      const now = view.get().look;
      if (now.x !== look.x || now.y !== look.y) patch({ look });
    },
    /** The panel is shown (again: a remount in development runs effects twice). */
    reopen() {
      open = true;
    },
    /** The panel closes: the dictation stops and the pill's avatar rests. */
    close() {
      open = false;
      dropHeld();
      stopVoice();
      setAvatarMood("idle");
    },
  };
}
