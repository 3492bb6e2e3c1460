// The contract between the page and the application shell: the object the
// shell's injected bridge puts on the window, the message it posts to the core
// and the receiver the core's evaluated scripts call. Shared by the page's own
// code (host.ts) and the bridge script itself (bridge.ts); the core's side of
// the same names lives in src/shell/shell.cpp.

export type Unlisten = () => void;

/** The bridge object: present on the top frame of the app's own page only. */
export interface VennoHost {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
  /**
   * The answer to a call the bridge made, without arguments, when it was
   * installed (see EARLY_CALLS); given out once, then undefined.
   */
  early?(name: string): Promise<unknown> | undefined;
}

/**
 * Calls the bridge makes as the document starts, so their round trips run
 * while the page's own scripts are still loading.
 */
export const EARLY_CALLS: readonly string[] = ["kv_all", "settings_get"];

/** One call as the core receives it (posted as JSON text). */
export interface BridgeMessage {
  token: string;
  id: number;
  name: string;
  args: unknown;
}

/**
 * What the core's reply and event scripts call. Each takes one array so a
 * script is a call with a single JSON argument, which the engine reads with
 * its JSON parser instead of compiling it: large replies arrive several
 * times faster.
 */
export interface BridgeReceiver {
  reply(packet: [id: number, ok: boolean, value: unknown]): void;
  event(packet: [name: string, payload: unknown]): void;
}

/**
 * The core reads a posted call only up to this many bytes of UTF-8
 * (kMaxBridgeMessageBytes in src/shell/engine.h) and nested at most this deep,
 * the message object itself counting as one level (kMaxJsonDepth in
 * src/kernel/json.h). The bridge refuses larger or deeper calls itself.
 */
export const MAX_MESSAGE_BYTES = 64 * 1024 * 1024;
export const MAX_MESSAGE_DEPTH = 512;

/**
 * The message (call id 0, this name) the bridge posts once the receiver is
 * in place: the core holds the events it emits until then (kBridgeReady in
 * src/shell/engine.h). No command has this name.
 */
export const RECEIVER_READY = "__venno_ready__";

/** Names on the window; the core's scripts use the same. */
export const HOST_GLOBAL = "__VENNO_HOST__";
export const RECEIVER_GLOBAL = "__venno_receive__";

/** The WebKit script message handler the bridge posts to. */
export const BRIDGE_HANDLER = "venno";

/** Replaced by the core with this run's token when it injects the built script. */
export const TOKEN_PLACEHOLDER = "@VENNO_BRIDGE_TOKEN@";

declare global {
  interface Window {
    __VENNO_HOST__?: VennoHost;
    __venno_receive__?: BridgeReceiver;
  }
}
