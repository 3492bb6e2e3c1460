// The top frame's side of the command bridge, injected by the shell before the
// page's own scripts run (see bridgeEntry.ts). It defines the frozen bridge
// object the page calls and the frozen receiver the core's scripts call.
//
// What it needs from the window is captured at install: a page script that
// later replaces window.webkit or JSON.stringify cannot divert calls or read
// the token, which lives only in this closure.
import {
  BRIDGE_HANDLER,
  HOST_GLOBAL,
  RECEIVER_GLOBAL,
  RECEIVER_READY,
  type BridgeMessage,
  type BridgeReceiver,
  type Unlisten,
  type VennoHost,
} from "./protocol";
import { messageRefusal } from "./messageLimits";

interface MessageChannel {
  postMessage(message: string): void;
}

/** The parts of a window the bridge touches. */
export interface BridgeWindow {
  top: unknown;
  webkit?: { messageHandlers?: Record<string, MessageChannel | undefined> };
  console?: { error(...data: unknown[]): void };
  [HOST_GLOBAL]?: VennoHost;
  [RECEIVER_GLOBAL]?: BridgeReceiver;
}

function errorText(e: unknown): string {
  if (e && typeof e === "object" && "message" in e) return String((e as { message: unknown }).message);
  return String(e);
}

/**
 * Defines the bridge on `win` when it is a top frame that has none yet.
 * Returns whether it did.
 */
export function installBridge(
  win: BridgeWindow,
  token: string,
  handler: string = BRIDGE_HANDLER,
  earlyCalls: readonly string[] = [],
): boolean {
  if (win !== win.top || Object.prototype.hasOwnProperty.call(win, HOST_GLOBAL)) return false;
  const channel = win.webkit?.messageHandlers?.[handler];
  const post = channel ? channel.postMessage : undefined;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const indexOf = String.prototype.indexOf;
  const report = win.console?.error;

  const pending = new Map<number, { resolve(value: unknown): void; reject(reason: unknown): void }>();
  const listeners = new Map<string, Set<{ handler: (payload: unknown) => void }>>();
  let nextId = 1;

  const invoke = (name: string, args?: Record<string, unknown>): Promise<unknown> =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        if (!post) throw new Error("el canal de órdenes no está disponible");
        // The token and the id go first: the core reads them even from a
        // message it refuses, to answer the call with the reason.
        const message: BridgeMessage = { token, id, name: String(name), args: args === undefined ? {} : args };
        const text = stringify(message);
        const refusal = messageRefusal(text, indexOf, apply);
        if (refusal !== null) throw new Error(refusal);
        apply(post, channel, [text]);
      } catch (e) {
        pending.delete(id);
        reject(errorText(e));
      }
    });

  const listen = (event: string, handler: (payload: unknown) => void): Unlisten => {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };

  const receiver: BridgeReceiver = Object.freeze({
    reply([id, ok, value]: [number, boolean, unknown]) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value);
      else call.reject(value);
    },
    event([name, payload]: [string, unknown]) {
      const set = listeners.get(name);
      if (!set) return;
      for (const entry of [...set]) {
        try {
          entry.handler(payload);
        } catch (e) {
          if (report) apply(report, win.console, [e]);
        }
      }
    },
  });

  const early = new Map<string, Promise<unknown>>();
  const takeEarly = (name: string): Promise<unknown> | undefined => {
    const answer = early.get(name);
    early.delete(name);
    return answer;
  };

  const host: VennoHost = Object.freeze({ invoke, listen, early: takeEarly });
  Object.defineProperty(win, HOST_GLOBAL, { value: host });
  Object.defineProperty(win, RECEIVER_GLOBAL, { value: receiver });

  // The core holds its events until the receiver is in place; from here on
  // the page can take them. Sent ahead of every call.
  if (post) {
    const ready: BridgeMessage = { token, id: 0, name: RECEIVER_READY, args: {} };
    try {
      apply(post, channel, [stringify(ready)]);
    } catch {
      // no channel to the core: there is nothing to receive either
    }
  }
  for (const name of earlyCalls) {
    const answer = invoke(name);
    answer.catch(() => {}); // nobody may ever take it
    early.set(name, answer);
  }
  return true;
}
