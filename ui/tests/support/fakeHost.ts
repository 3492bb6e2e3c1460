// A stand-in for the application shell's bridge object, shared by the unit
// tests and the browser tests. It must stay self-contained (no imports, no
// outside references): the browser tests inject its source text into the page.

export interface FakeHostOptions {
  /** The core's key-value store. */
  kv?: Record<string, string>;
  /** The stored settings document; absent means none stored (null). */
  settings?: unknown;
  /** Commands that reject with the given text. */
  fail?: Record<string, string>;
  /** Makes `listen` hand back its unlisten function through a promise. */
  asyncListen?: boolean;
}

export interface FakeCall {
  name: string;
  /** The arguments as the core receives them (through JSON). */
  args: Record<string, unknown>;
  /** The arguments object exactly as the page passed it. */
  raw: unknown;
}

export interface FakeHost {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): (() => void) | Promise<() => void>;
  calls: FakeCall[];
  kv: Record<string, string>;
  settings: unknown;
  fail: Record<string, string>;
  handlers: Record<string, (args: Record<string, unknown>) => unknown>;
  callsOf(name: string): FakeCall[];
  emit(event: string, payload?: unknown): number;
  listenerCount(event: string): number;
  /** Resolves once every listen promise handed out so far has settled. */
  settle(): Promise<void>;
}

export function installFakeHost(target: { __VENNO_HOST__?: unknown }, options: FakeHostOptions = {}): FakeHost {
  const listeners: Record<string, Set<(payload: unknown) => void>> = {};
  const settling: Promise<unknown>[] = [];

  const builtin: Record<string, (args: Record<string, unknown>) => unknown> = {
    kv_all: () => ({ ...fake.kv }),
    kv_set: (args) => {
      const key = args.key;
      if (typeof key !== "string" || !key.startsWith("venno.")) throw "Clave no válida";
      if (args.value === null || args.value === undefined) delete fake.kv[key];
      else fake.kv[key] = String(args.value);
      return null;
    },
    settings_get: () => (fake.settings === undefined ? null : JSON.parse(JSON.stringify(fake.settings))),
    settings_set: (args) => {
      const v = args.value;
      if (typeof v !== "object" || v === null || Array.isArray(v)) throw "La configuración debe ser un objeto";
      fake.settings = v;
      return null;
    },
  };

  const fake: FakeHost = {
    calls: [],
    kv: { ...(options.kv ?? {}) },
    settings: options.settings,
    fail: { ...(options.fail ?? {}) },
    handlers: {},
    invoke(name, args) {
      const raw = args;
      const wire = args === undefined ? {} : JSON.parse(JSON.stringify(args));
      fake.calls.push({ name, args: wire, raw });
      return Promise.resolve().then(() => {
        if (Object.prototype.hasOwnProperty.call(fake.fail, name)) throw fake.fail[name];
        const handler = fake.handlers[name] ?? builtin[name];
        return handler ? handler(wire) : null;
      });
    },
    listen(event, handler) {
      const set = (listeners[event] ??= new Set());
      const box = { handler };
      const wrapped = (payload: unknown) => box.handler(payload);
      const unlisten = () => {
        set.delete(wrapped);
      };
      if (!options.asyncListen) {
        set.add(wrapped);
        return unlisten;
      }
      const done = new Promise<() => void>((resolve) => {
        setTimeout(() => {
          set.add(wrapped);
          resolve(unlisten);
        }, 0);
      });
      settling.push(done);
      return done;
    },
    callsOf(name) {
      return fake.calls.filter((c) => c.name === name);
    },
    emit(event, payload = null) {
      const set = listeners[event];
      if (!set) return 0;
      const copy = JSON.parse(JSON.stringify(payload));
      for (const l of [...set]) l(copy);
      return set.size;
    },
    listenerCount(event) {
      return listeners[event]?.size ?? 0;
    },
    async settle() {
      await Promise.all(settling);
    },
  };

  target.__VENNO_HOST__ = { invoke: fake.invoke, listen: fake.listen };
  return fake;
}
