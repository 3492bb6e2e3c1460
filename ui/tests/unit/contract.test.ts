// @vitest-environment node
// @vitest-environment node
// The page against the core's own contract: every command the page calls and
// every event it follows must be in what the built executable lists with
// `--list-commands`. The executable is the test build (tools/build test), or
// the one VENNO_BINARY names.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import * as ipc from "../../src/ipc";
import { EARLY_CALLS } from "../../src/ipc/protocol";

const SRC = fileURLToPath(new URL("../../src", import.meta.url));
const BINARY = process.env.VENNO_BINARY || fileURLToPath(new URL("../../../build/test/venno-island", import.meta.url));

// Calls the page sends without waiting for the answer, counting on the core
// to apply them in the order sent: none may run as a task.
const ORDERED = [
  "kv_set",
  "settings_set",
  "island_set_hit_rect",
  "island_set_focusable",
  "island_track_cursor",
  "island_watch_outside",
];

// The bridge's machinery, which passes any name through.
const PASS_THROUGH = new Set(["ipc/host.ts", "ipc/bridge.ts", "ipc/protocol.ts", "panels/hooks.ts"]);

interface Listing {
  commands: Map<string, string>;
  events: Set<string>;
}

function listContract(): Listing {
  if (!existsSync(BINARY))
    throw new Error(`${BINARY} is missing: build it first (tools/build test) or set VENNO_BINARY`);
  // No display at all: the listing must not need one.
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const out = execFileSync(BINARY, ["--list-commands"], { env, encoding: "utf8", timeout: 120_000 });
  const listing: Listing = { commands: new Map(), events: new Set() };
  for (const line of out.split("\n").filter(Boolean)) {
    const [kind, name, mode, ...rest] = line.split(" ");
    if (kind === "command" && mode && rest.length === 0) listing.commands.set(name, mode);
    else if (kind === "event" && name && mode === undefined) listing.events.add(name);
    else throw new Error(`unexpected line: ${line}`);
  }
  return listing;
}

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// The text of a call's first argument, from just after its opening parenthesis.
function firstArgument(text: string, start: number): string {
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'" || c === "`") {
      const end = text.indexOf(c, i + 1);
      i = end < 0 ? text.length : end;
    } else if ("([{".includes(c)) depth++;
    else if (")]}".includes(c)) {
      if (depth === 0) return text.slice(start, i);
      depth--;
    } else if (c === "," && depth === 0) return text.slice(start, i);
  }
  return text.slice(start);
}

interface Uses {
  names: Map<string, string>; // name -> where it is first used
  unresolved: string[];
}

// The string literals given as the first argument of every call to one of
// `callees` in the page's sources; an argument without one is unresolved
// unless `allowed` accepts it.
function scanCalls(callees: string, allowed: (arg: string) => boolean): Uses {
  const call = new RegExp(`\\b(?:${callees})\\s*(?:<(?:[^<>()]|<[^<>()]*>)*>)?\\s*\\(`, "g");
  const uses: Uses = { names: new Map(), unresolved: [] };
  for (const file of sources(SRC)) {
    const where = relative(SRC, file);
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(call)) {
      const arg = firstArgument(text, m.index + m[0].length).trim();
      const literals = [...arg.matchAll(/"([^"\\]*)"/g)].map((l) => l[1]);
      const line = text.slice(0, m.index).split("\n").length;
      if (literals.length === 0) {
        if (!PASS_THROUGH.has(where) && !allowed(arg)) uses.unresolved.push(`${where}:${line}: ${arg}`);
        continue;
      }
      for (const name of literals) if (!uses.names.has(name)) uses.names.set(name, `${where}:${line}`);
    }
  }
  return uses;
}

/** Every event name the ipc area modules export. */
function exportedEvents(): string[] {
  return Object.entries(ipc)
    .filter(([name]) => name.endsWith("Events"))
    .flatMap(([, table]) => Object.values(table as Record<string, string>));
}

describe("the page's contract with the core", () => {
  const contract = listContract();

  it("calls only commands the core lists", () => {
    const uses = scanCalls("invoke|earlyOrInvoke", () => false);
    expect(uses.unresolved).toEqual([]);
    for (const name of EARLY_CALLS) if (!uses.names.has(name)) uses.names.set(name, "ipc/protocol.ts");
    expect(uses.names.size).toBeGreaterThan(0);
    const missing = [...uses.names].filter(([name]) => !contract.commands.has(name)).map(([n, w]) => `${n} (${w})`);
    expect(missing).toEqual([]);
  });

  it("sends its unanswered writes to commands that keep their order", () => {
    const modes = ORDERED.map((name) => [name, contract.commands.get(name)]);
    for (const [name, mode] of modes) expect(["sync", "queued"], `${name} is ${mode}`).toContain(mode);
  });

  it("follows only events the core sends", () => {
    // Events named where they are followed rather than in an area module count too.
    const uses = scanCalls("listenEvent|useEvent", (arg) => /^\w+Events\.\w+$/.test(arg));
    expect(uses.unresolved).toEqual([]);
    const names = new Set([...exportedEvents(), ...uses.names.keys()]);
    expect(names.size).toBeGreaterThan(0);
    expect([...names].filter((name) => !contract.events.has(name))).toEqual([]);
  });
});
