// Drives the real island through WebKitWebDriver: each Island gets a private
// profile (HOME, XDG folders, runtime dir), a driver of its own and one
// session whose browser is the program started with --automation.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, rmSync, readdirSync, readlinkSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { constants as osConstants, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as delay } from "node:timers/promises";

export const binary = resolve(process.env.VENNO_BINARY ?? "build/test/venno-island");
export const APP_URL = "venno://island/index.html";

// What this file started and has not ended yet. The test runner ends a file
// that runs past its time limit with SIGTERM and runs none of its
// after-hooks: without this, its islands and desktops would stay for the rest
// of the run, each holding a display and a share of the machine.
const liveProfiles = new Set();
const liveDesktopProcesses = new Set();

function endWhatIsLeft(signal) {
  // Killed outright: the island's keeper ends the island's own children, and
  // nothing writes into a profile while it is removed.
  for (const profile of liveProfiles) {
    for (const { pid } of processesWithHome(profile.env.HOME)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    try {
      rmSync(profile.root, { recursive: true, force: true });
    } catch {
      // the run's own clean-up takes what is left
    }
  }
  for (const child of liveDesktopProcesses) if (child.exitCode === null) child.kill("SIGTERM");
  process.exit(128 + osConstants.signals[signal]);
}
for (const signal of ["SIGTERM", "SIGINT"]) process.once(signal, endWhatIsLeft);

// Processes started with this HOME, by pid, with their executables.
function processesWithHome(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = readFileSync(`/proc/${entry}/environ`, "utf8");
      if (!environ.split("\0").includes(`HOME=${home}`)) continue;
      let exe = "";
      try {
        exe = readlinkSync(`/proc/${entry}/exe`);
      } catch {
        // a zombie has no executable left
      }
      found.push({ pid: Number(entry), exe });
    } catch {
      // gone or not ours
    }
  }
  return found;
}

export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), "venno-e2e-"));
  const home = join(root, "home");
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
    XDG_RUNTIME_DIR: join(root, "run"),
    // GTK and WebKit keep caches for the whole process; only our own faults matter here.
    ASAN_OPTIONS: "detect_leaks=0",
    GDK_BACKEND: "x11",
  };
  for (const key of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"])
    mkdirSync(env[key], { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  const profile = {
    root,
    env,
    dataDir: join(env.XDG_DATA_HOME, "es.venno.island"),
    autostartEntry: join(env.XDG_CONFIG_HOME, "autostart", "es.venno.island.desktop"),
    remove: () => {
      liveProfiles.delete(profile);
      // WebKit's helpers may still be writing caches as they end.
      rmSync(root, { recursive: true, force: true, maxRetries: 10 });
    },
  };
  liveProfiles.add(profile);
  return profile;
}

function freePort() {
  return new Promise((ok, bad) => {
    const server = createServer();
    server.once("error", bad);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

// Repeats `probe` until it answers something truthy; for states that offer
// no event to wait on (a driver that is not listening yet, a page mid-load).
export async function until(probe, what, limitMs = 30000) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    const value = await probe().catch((e) => {
      last = e;
    });
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ` (${last.message})` : ""}`);
    await delay(50);
  }
}

// Reads with `read` until `accept` takes what it gave, and answers that; a
// time-out also says what was read last, so a failure shows where things
// stood.
export async function untilRead(read, accept, what, limitMs) {
  let last;
  try {
    await until(async () => accept((last = await read())), what, limitMs);
    return last;
  } catch (e) {
    throw new Error(`${e.message}; last read ${JSON.stringify(last)}`);
  }
}

export class Island {
  // `program` lets the benchmarks drive their peer the same way: its binary,
  // the page it shows and a script expression true once that page is ready.
  static async start(profile = makeProfile(), program = {}) {
    const island = new Island(profile, program);
    await island.#open();
    return island;
  }

  constructor(profile, { binary: program = binary, url = APP_URL, ready = "typeof window.__VENNO_HOST__ === 'object'" } = {}) {
    this.profile = profile;
    this.binary = program;
    this.url = url;
    this.ready = ready;
  }

  async #open() {
    this.port = await freePort();
    this.driver = spawn("WebKitWebDriver", [`--port=${this.port}`], {
      env: this.profile.env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.driverLog = "";
    this.driver.stdout.on("data", (d) => (this.driverLog += d));
    this.driver.stderr.on("data", (d) => (this.driverLog += d));
    this.base = `http://127.0.0.1:${this.port}`;
    await until(async () => (await this.#request("GET", "/status")).ready, "WebKitWebDriver");
    this.startedAt = Date.now();
    const session = await this.#request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: this.binary, args: ["--automation"] } } },
    });
    this.session = session.sessionId;
    await until(async () => {
      if (this.driver.exitCode !== null) throw new Error(`driver ended: ${this.driverLog}`);
      const state = await this.execute(`return [location.href, document.readyState, ${this.ready}]`);
      return state[0] === this.url && state[1] === "complete" && state[2] === true;
    }, "the island page").catch((e) => {
      throw new Error(`${e.message}\n${this.driverLog}`);
    });
  }

  async #request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: body ? { "content-type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
      // Far beyond any script's own limit: a driver that stopped answering
      // fails the test instead of holding it.
      signal: AbortSignal.timeout(300_000),
    });
    const data = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(data.value)}`);
    return data.value;
  }

  title() {
    return this.#request("GET", `/session/${this.session}/title`);
  }

  execute(script, ...args) {
    return this.#request("POST", `/session/${this.session}/execute/sync`, { script, args });
  }

  // `script` is an async function body; its result comes back.
  run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;
    return this.#request("POST", `/session/${this.session}/execute/async`, { script, args }).then((r) => {
      if (r && "error" in r) throw new Error(r.error);
      return r ? r.value : undefined;
    });
  }

  // Runs `fn` with the driver's commands aimed at the page's child frame
  // number `index`, then returns to the top frame.
  async inFrame(index, fn) {
    await this.#request("POST", `/session/${this.session}/frame`, { id: index });
    try {
      return await fn();
    } finally {
      await this.#request("POST", `/session/${this.session}/frame`, { id: null });
    }
  }

  // One of the driver's own commands on this session (an element's click,
  // value or screenshot): `path` follows "/session/<id>".
  command(method, path, body) {
    return this.#request(method, `/session/${this.session}${path}`, body);
  }

  // Loads `url` in the driven browser (a peer such as MiniBrowser); done
  // once the page has loaded.
  goto(url) {
    return this.command("POST", "/url", { url });
  }

  // Picks files in the page's file input matching `selector`, as a person
  // choosing them does: the browser reads them from disk.
  async chooseFiles(selector, ...paths) {
    const input = await this.command("POST", "/element", { using: "css selector", value: selector });
    await this.command("POST", `/element/${Object.values(input)[0]}/value`, { text: paths.join("\n") });
  }

  // [ok, value-or-error-text] of one bridge call.
  invoke(name, args) {
    return this.run(
      `return window.__VENNO_HOST__.invoke(args[0], args[1]).then((v) => [true, v], (e) => [false, e]);`,
      name,
      args,
    );
  }

  // Processes started with this profile's HOME: the island, WebKit's helpers
  // and whatever the test ran in the profile.
  profileProcesses() {
    return processesWithHome(this.profile.env.HOME);
  }

  // The island's own process (not the driver, not WebKit's helpers, not the
  // keeper of its children, which is a fork of it).
  pid() {
    const keeper = (pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "venno-keeper";
      } catch {
        return false;
      }
    };
    return this.profileProcesses().find((p) => p.exe === this.binary && !keeper(p.pid))?.pid;
  }

  async stop() {
    if (this.session) await this.#request("DELETE", `/session/${this.session}`).catch(() => {});
    this.session = undefined;
    if (this.driver && this.driver.exitCode === null) {
      const exited = new Promise((ok) => this.driver.once("exit", ok));
      this.driver.kill("SIGTERM");
      await exited;
    }
    // WebKit's helpers outlive the island for a moment and may still write
    // their caches into the profile, so it goes once they are gone. The
    // session buses GLib started for it on this display go with it.
    const writers = () => this.profileProcesses().filter((p) => p.exe === this.binary || p.exe.includes("/webkit2gtk-"));
    await until(async () => writers().length === 0, "WebKit's helpers to end", 10000).catch(() => {});
    for (const { pid } of this.profileProcesses()) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
    this.profile.remove();
  }
}

// Runs an X client (xprop, xdotool, ...) with a profile's environment;
// resolves with its standard output.
export function x11(profile, command, ...args) {
  return new Promise((ok, bad) =>
    execFile(command, args, { env: profile.env }, (error, stdout, stderr) =>
      error ? bad(new Error(`${command} ${args.join(" ")}: ${stderr || error.message}`)) : ok(stdout),
    ),
  );
}

// Moves the pointer as a mouse does, so the island's cursor watcher sees it
// (it listens for device motion; xdotool's mousemove warps).
export function movePointer(profile, x, y) {
  const helper = join(dirname(fileURLToPath(import.meta.url)), "pointer.py");
  return x11(profile, "python3", helper, String(Math.round(x)), String(Math.round(y)));
}

// The input shape of an X window: [[x, y, width, height], ...].
export async function inputShape(profile, window, kind = "input") {
  const helper = join(dirname(fileURLToPath(import.meta.url)), "xshape.py");
  return JSON.parse(await x11(profile, "python3", helper, String(window), ...(kind === "input" ? [] : [kind])));
}

// The part of an X window that shows: its bounding shape, the same form.
export const boundingShape = (profile, window) => inputShape(profile, window, "bounding");

// The file's text once `accept` takes it (parsed as JSON when `json`).
export function fileContent(path, accept, what, { json = true } = {}) {
  return until(async () => {
    let text;
    try {
      text = readFileSync(path, "utf8");
    } catch {
      return undefined;
    }
    let value = text;
    if (json) {
      try {
        value = JSON.parse(text);
      } catch {
        return undefined; // a reader may never see a half-written file, but tolerate one
      }
    }
    return accept(value) ? { value } : undefined;
  }, what).then((r) => r.value);
}

// A desktop of the profile's own: Xvfb, an EWMH window manager and a
// compositor, so the island's stacking, frame and transparency are what a
// user's session gives it, and nothing else on the screen is ours.
// `screen` is the screen's size ("WIDTHxHEIGHT"); `resources` the X
// resources a desktop would publish (e.g. "Xft.dpi: 144"); `background` a
// solid colour for the desktop ("rrggbb"); `compositor` false for a desktop
// that composites nothing (no window is translucent there).
export async function makeDesktopProfile({ screen = "1920x1080", resources, background, compositor = true } = {}) {
  const profile = makeProfile();
  const children = [];
  const started = (child) => {
    children.push(child);
    liveDesktopProcesses.add(child);
    return child;
  };
  const stop = () => {
    for (const child of children.reverse()) {
      if (child.exitCode === null) child.kill("SIGTERM");
      liveDesktopProcesses.delete(child);
    }
  };
  try {
    const server = started(
      spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp", "-noreset"], {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
      }),
    );
    const number = await new Promise((ok, bad) => {
      let text = "";
      server.stdio[3].on("data", (d) => {
        text += d;
        if (text.includes("\n")) ok(text.trim());
      });
      server.once("exit", () => bad(new Error("Xvfb ended")));
    });
    profile.env.DISPLAY = `:${number}`;
    if (resources) {
      await x11(profile, "xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", `${resources}\n`);
      await until(async () => (await x11(profile, "xprop", "-root", "RESOURCE_MANAGER")).includes(resources.split(":")[0]),
        "the X resources");
    }
    // Not the profile's HOME: the desktop is not among the profile's processes.
    const desktopEnv = { ...process.env, DISPLAY: profile.env.DISPLAY };
    started(spawn("openbox", ["--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"], { env: desktopEnv, stdio: "ignore" }));
    await until(
      async () => /window id #/.test(await x11(profile, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK")),
      "the window manager",
    );
    if (compositor) {
      started(spawn("xcompmgr", [], { env: desktopEnv, stdio: "ignore" }));
      // It names the window that holds the compositing selection after itself.
      await until(async () => (await x11(profile, "xwininfo", "-root", "-tree")).includes('"xcompmgr"'), "the compositor");
    }
    if (background) {
      const want = [0, 2, 4].map((i) => parseInt(background.slice(i, i + 2), 16)).join(",");
      const [width, height] = screen.split("x").map(Number);
      const helper = join(dirname(fileURLToPath(import.meta.url)), "xroot.py");
      // The compositor reads the background when it first paints and again
      // when it changes: set until the screen shows it.
      await until(async () => {
        await x11(profile, "python3", helper, background);
        const out = await x11(profile, "import", "-window", "root", "-crop", `1x1+${width - 1}+${height - 1}`, "-depth", "8", "txt:-");
        return out.includes(`(${want})`);
      }, `the desktop painted #${background}`);
    }
  } catch (e) {
    stop();
    profile.remove();
    throw e;
  }
  const remove = profile.remove;
  profile.remove = () => {
    stop();
    remove();
  };
  return profile;
}

// A session bus of the profile's own: the programs started with the profile
// from now on (the island among them) reach only what the test puts there.
// Answers the daemon, for the test to stop.
export async function privateSessionBus(profile) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env: profile.env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  let address = "";
  bus.stdout.on("data", (d) => (address += d));
  await until(async () => {
    if (bus.exitCode !== null) throw new Error("dbus-daemon ended");
    return address.includes("\n");
  }, "the private session bus");
  profile.env.DBUS_SESSION_BUS_ADDRESS = address.trim();
  return bus;
}

// Runs the binary directly (not through the driver) with a profile's
// environment; resolves with its exit code and output.
export function launch(profile, args = []) {
  return new Promise((ok, bad) => {
    const child = spawn(binary, args, { env: profile.env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.once("error", bad);
    child.once("exit", (code, signal) => ok({ code, signal, output }));
  });
}
