// Small observable values shared across the page: read with get, changed with
// set (listeners hear only real changes), followed with subscribe.
import { useSyncExternalStore } from "react";

export interface Observable<T> {
  get(): T;
  set(next: T): void;
  update(fn: (current: T) => T): void;
  subscribe(listener: () => void): () => void;
}

/** The one listener primitive every store is built on: its holder emits, and each listener hears every change once. */
export interface Listeners {
  subscribe(listener: () => void): () => void;
  emit(): void;
}

export function listeners(): Listeners {
  const set = new Set<() => void>();
  return {
    subscribe(listener) {
      set.add(listener);
      return () => {
        set.delete(listener);
      };
    },
    // A copy: a listener may unsubscribe itself, or another, while hearing.
    emit: () => {
      for (const l of [...set]) l();
    },
  };
}

export function observable<T>(initial: T, same: (a: T, b: T) => boolean = Object.is): Observable<T> {
  let value = initial;
  const changes = listeners();
  const set = (next: T) => {
    if (same(value, next)) return;
    value = next;
    changes.emit();
  };
  return {
    get: () => value,
    set,
    update: (fn) => set(fn(value)),
    subscribe: changes.subscribe,
  };
}

/**
 * An observable made at its first use rather than when its module loads, for
 * a value read from somewhere that is not ready yet while the page's code
 * loads (web storage before the core's values are mirrored into it).
 * `made` runs once, right after it is made.
 */
export function lazyObservable<T>(make: () => Observable<T>, made?: () => void): Observable<T> {
  let inner: Observable<T> | null = null;
  const current = () => {
    if (inner) return inner;
    inner = make();
    made?.();
    return inner;
  };
  return {
    get: () => current().get(),
    set: (next) => current().set(next),
    update: (fn) => current().update(fn),
    subscribe: (listener) => current().subscribe(listener),
  };
}

/** Reads any store, given how to follow it and how to read it, in a component: the page's one external-store hook. */
export function useStore<T>(subscribe: (listener: () => void) => () => void, snapshot: () => T): T {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/** Reads an observable in a component. */
export function useObservable<T>(store: Pick<Observable<T>, "get" | "subscribe">): T {
  return useStore(store.subscribe, store.get);
}

/** Equality of two lists item by item. */
export function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

/** Values registered under keys by whoever holds them for a while. */
export interface Registry<K, V> {
  get(key: K): V | undefined;
  /** Registers `value` under `key`; the answer removes it again, unless something newer took its place. */
  register(key: K, value: V): () => void;
  subscribe(listener: () => void): () => void;
}

export function registry<K, V>(): Registry<K, V> {
  const entries = observable<ReadonlyMap<K, V>>(new Map());
  return {
    get: (key) => entries.get().get(key),
    register(key, value) {
      entries.update((m) => new Map(m).set(key, value));
      return () => {
        if (entries.get().get(key) !== value) return;
        entries.update((m) => {
          const next = new Map(m);
          next.delete(key);
          return next;
        });
      };
    },
    subscribe: entries.subscribe,
  };
}
