// The application shell injects the bridge object (bridge.ts) before the
// page's scripts run; its presence is what "running inside the island" means.
import { HOST_GLOBAL, type Unlisten, type VennoHost } from "./protocol";

export type { Unlisten, VennoHost } from "./protocol";

function findHost(): VennoHost | undefined {
  if (typeof window === "undefined") return undefined;
  const host = window[HOST_GLOBAL];
  if (host && typeof host.invoke === "function" && typeof host.listen === "function") return host;
  return undefined;
}

// Read once: the shell either injected itself before load or never will.
const host = findHost();

export const inHost: boolean = host !== undefined;

export const OUTSIDE_HOST_ERROR = "No disponible: la página no se está ejecutando dentro de Venno Island";

/** Calls a core command by name; resolves with its JSON value or rejects with its error text. */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!host) return Promise.reject(OUTSIDE_HOST_ERROR);
  try {
    return host.invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

/** The answer to one of the calls the bridge made as the document started, once; else a fresh call. */
export function earlyOrInvoke<T = unknown>(name: string): Promise<T> {
  const answer = host?.early?.(name);
  return answer ? (answer as Promise<T>) : invoke<T>(name);
}

/** The text to show for a rejected call (the core rejects with plain text). */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e) return String((e as { message: unknown }).message);
  return String(e);
}

const noop: Unlisten = () => {};

/**
 * Subscribes to a core event; the handler gets the payload alone. The returned
 * function unsubscribes, also when the shell has not finished subscribing yet:
 * no handler call happens after it.
 */
export function listenEvent<T = unknown>(name: string, handler: (payload: T) => void): Unlisten {
  if (!host) return noop;
  let active = true;
  let release: Unlisten | undefined;
  const forward = (payload: unknown) => {
    if (active) handler(payload as T);
  };
  let result: Unlisten | Promise<Unlisten>;
  try {
    result = host.listen(name, forward);
  } catch {
    return noop;
  }
  if (typeof result === "function") {
    release = result;
  } else if (result && typeof (result as Promise<Unlisten>).then === "function") {
    (result as Promise<Unlisten>).then(
      (fn) => {
        if (active) release = fn;
        else if (typeof fn === "function") fn();
      },
      () => {},
    );
  }
  return () => {
    if (!active) return;
    active = false;
    release?.();
    release = undefined;
  };
}
