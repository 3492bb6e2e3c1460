import { describe, expect, it } from "vitest";
import { installBridge, type BridgeWindow } from "../../src/ipc/bridge";
import { RECEIVER_READY, type BridgeMessage, type BridgeReceiver, type VennoHost } from "../../src/ipc/protocol";

const TOKEN = "0123456789abcdef0123456789abcdef";
const READY = { token: TOKEN, id: 0, name: RECEIVER_READY, args: {} };

interface Page {
  win: BridgeWindow & Record<string, unknown>;
  posted: string[];
  errors: unknown[];
  host: VennoHost;
  receiver: BridgeReceiver;
  message(i: number): BridgeMessage;
}

/** A top frame with the shell's message channel, the bridge installed. */
function page(earlyCalls: readonly string[] = []): Page {
  const posted: string[] = [];
  const errors: unknown[] = [];
  const win: BridgeWindow & Record<string, unknown> = {
    top: null,
    webkit: { messageHandlers: { venno: { postMessage: (m: string) => void posted.push(m) } } },
    console: { error: (e: unknown) => void errors.push(e) },
  };
  win.top = win;
  expect(installBridge(win, TOKEN, "venno", earlyCalls)).toBe(true);
  // The first message says the receiver is there; the tests below count from the next.
  expect(JSON.parse(posted.shift()!)).toEqual(READY);
  return {
    win,
    posted,
    errors,
    host: win.__VENNO_HOST__!,
    receiver: win.__venno_receive__!,
    message: (i) => JSON.parse(posted[i]) as BridgeMessage,
  };
}

function outcome(promise: Promise<unknown>) {
  const seen: { state: string; value?: unknown } = { state: "pending" };
  promise.then(
    (value) => Object.assign(seen, { state: "ok", value }),
    (value) => Object.assign(seen, { state: "err", value }),
  );
  return seen;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("calls", () => {
  it("posts each call with this run's token and settles it by its own reply", async () => {
    const p = page();
    const a = outcome(p.host.invoke("settings_get"));
    const b = outcome(p.host.invoke("open_url", { url: "https://x.es" }));
    expect(p.message(0)).toEqual({ token: TOKEN, id: 1, name: "settings_get", args: {} });
    expect(p.message(1)).toEqual({ token: TOKEN, id: 2, name: "open_url", args: { url: "https://x.es" } });

    p.receiver.reply([2, false, "Sin conexión"]);
    p.receiver.reply([1, true, { theme: "dark" }]);
    // A second answer, or one to a call never made, changes nothing.
    p.receiver.reply([1, false, "tarde"]);
    p.receiver.reply([99, true, null]);
    await tick();
    expect(a).toEqual({ state: "ok", value: { theme: "dark" } });
    expect(b).toEqual({ state: "err", value: "Sin conexión" });
  });

  it("rejects with text when the call cannot be posted, and forgets it", async () => {
    const cases: [string, BridgeWindow["webkit"], unknown][] = [
      ["no channel", undefined, { name: "settings_get" }],
      [
        "channel throws",
        {
          messageHandlers: {
            venno: {
              postMessage: () => {
                throw new Error("cerrado");
              },
            },
          },
        },
        {},
      ],
      ["arguments that are not JSON", { messageHandlers: { venno: { postMessage: () => {} } } }, { big: 1n }],
    ];
    for (const [label, webkit, args] of cases) {
      const win: BridgeWindow = { top: null, webkit };
      win.top = win;
      installBridge(win, TOKEN);
      const seen = outcome(win.__VENNO_HOST__!.invoke("x", args as Record<string, unknown>));
      await tick();
      expect(seen.state, label).toBe("err");
      expect(typeof seen.value, label).toBe("string");
      win.__venno_receive__!.reply([1, true, "late"]);
      await tick();
      expect(seen.state, label).toBe("err");
    }
  });
});

describe("calls the core would refuse unread", () => {
  const nested = (levels: number): unknown => {
    let v: unknown = 0;
    for (let i = 0; i < levels; i++) v = i % 2 ? [v] : { k: v };
    return v;
  };
  // The message around a text argument, to size a call to the byte.
  const overhead = JSON.stringify({ token: TOKEN, id: 1, name: "x", args: { t: "" } }).length;
  const MB64 = 64 * 1024 * 1024;
  // Sizing a 64 MB message takes seconds alone, many times that on a busy machine.
  const BIG_MESSAGE_MS = 300_000;

  it.each([
    ["arguments 511 levels deep", { v: nested(510) }, null],
    ["arguments 512 levels deep", { v: nested(511) }, "argumentos anidados a más de 511 niveles"],
    ["arguments 1,000 levels deep", { v: nested(1000) }, "argumentos anidados a más de 511 niveles"],
    ["brackets and escaped quotes inside text", { t: '\\"{['.repeat(3000) + "[".repeat(3000) }, null],
    ["64 MB to the byte", { t: "x".repeat(MB64 - overhead) }, null],
    ["one byte over 64 MB", { t: "x".repeat(MB64 - overhead + 1) }, "mensaje demasiado grande (más de 64 MB)"],
    [
      "fewer characters than 64 MB but more bytes",
      { t: "ñ".repeat(MB64 / 2) },
      "mensaje demasiado grande (más de 64 MB)",
    ],
    ["64 MB of four-byte characters", { t: "😀".repeat((MB64 - overhead) / 4) }, null],
    [
      "four-byte characters a byte over",
      { t: "😀".repeat((MB64 - overhead) / 4) + "x".repeat(((MB64 - overhead) % 4) + 1) },
      "mensaje demasiado grande (más de 64 MB)",
    ],
  ] as const)(
    "%s: refused before posting when too large or deep",
    async (_label, args, refusal) => {
      const p = page();
      const seen = outcome(p.host.invoke("x", args as Record<string, unknown>));
      await tick();
      if (refusal === null) {
        expect(p.posted).toHaveLength(1);
        expect(seen.state).toBe("pending");
      } else {
        expect(p.posted).toHaveLength(0);
        expect(seen).toEqual({ state: "err", value: refusal });
      }
    },
    BIG_MESSAGE_MS,
  );
});

describe("early calls", () => {
  it("are posted at install and their answer is given out once; later calls go out afresh", async () => {
    const p = page(["kv_all"]);
    expect(p.message(0)).toEqual({ token: TOKEN, id: 1, name: "kv_all", args: {} });
    p.receiver.reply([1, true, { "venno.a": "1" }]);
    const first = p.host.early!("kv_all");
    expect(first).toBeDefined();
    expect(await first).toEqual({ "venno.a": "1" });
    expect(p.host.early!("kv_all")).toBeUndefined();
    expect(p.host.early!("settings_get")).toBeUndefined();
  });

  it("a failed early call is kept for its taker, not reported as unhandled", async () => {
    const p = page(["kv_all"]);
    p.receiver.reply([1, false, "sin almacén"]);
    await tick();
    const seen = outcome(p.host.early!("kv_all")!);
    await tick();
    expect(seen).toEqual({ state: "err", value: "sin almacén" });
  });
});

describe("events", () => {
  it("reach every listener of their name until it unlistens; a throwing listener stops no one", () => {
    const p = page();
    const heard: unknown[] = [];
    p.host.listen("island://hover", () => {
      throw new Error("roto");
    });
    const stop = p.host.listen("island://hover", (v) => heard.push(["one", v])) as () => void;
    p.host.listen("island://hover", (v) => heard.push(["two", v]));
    p.host.listen("media://state", (v) => heard.push(["media", v]));

    p.receiver.event(["island://hover", true]);
    stop();
    stop();
    p.receiver.event(["island://hover", false]);
    p.receiver.event(["island://flush", null]);
    p.receiver.event(["media://state", { title: "x" }]);
    expect(heard).toEqual([
      ["one", true],
      ["two", true],
      ["two", false],
      ["media", { title: "x" }],
    ]);
    expect(p.errors).toHaveLength(2);
  });

  it("a listener that unlistens another during delivery does not skip the rest of this delivery", () => {
    const p = page();
    const heard: string[] = [];
    let stopB: () => void = () => {};
    p.host.listen("e", () => {
      heard.push("a");
      stopB();
    });
    stopB = p.host.listen("e", () => heard.push("b")) as () => void;
    p.receiver.event(["e", 1]);
    p.receiver.event(["e", 2]);
    expect(heard).toEqual(["a", "b", "a"]);
  });
});

describe("installation", () => {
  it("tells the core the receiver is in place before any call goes out", () => {
    const posted: string[] = [];
    let receiverAtReady: unknown;
    const win: BridgeWindow = {
      top: null,
      webkit: {
        messageHandlers: {
          venno: {
            postMessage: (m: string) => {
              if (posted.length === 0) receiverAtReady = win.__venno_receive__;
              posted.push(m);
            },
          },
        },
      },
    };
    win.top = win;
    installBridge(win, TOKEN, "venno", ["kv_all"]);
    expect(posted.map((m) => JSON.parse(m) as BridgeMessage)).toEqual([
      READY,
      { token: TOKEN, id: 1, name: "kv_all", args: {} },
    ]);
    expect(typeof (receiverAtReady as BridgeReceiver | undefined)?.event).toBe("function");
  });

  it("defines nothing inside a frame, and only once in the top frame", () => {
    const frame: BridgeWindow = { top: {}, webkit: { messageHandlers: { venno: { postMessage() {} } } } };
    expect(installBridge(frame, TOKEN)).toBe(false);
    expect("__VENNO_HOST__" in frame).toBe(false);
    expect("__venno_receive__" in frame).toBe(false);

    const p = page();
    expect(installBridge(p.win, "f".repeat(32))).toBe(false);
    void p.host.invoke("x");
    expect(p.message(0).token).toBe(TOKEN);
  });

  it("cannot be replaced, and later changes to the window neither divert calls nor reveal the token", () => {
    const p = page();
    expect(() => {
      p.win.__VENNO_HOST__ = { invoke: async () => 0, listen: () => () => {} };
    }).toThrow();
    expect(() => {
      (p.host as { invoke: unknown }).invoke = null;
    }).toThrow();
    expect(() => {
      (p.receiver as { reply: unknown }).reply = null;
    }).toThrow();
    expect(Object.keys(p.host).sort()).toEqual(["early", "invoke", "listen"]);

    const stolen: string[] = [];
    const realStringify = JSON.stringify;
    p.win.webkit = { messageHandlers: { venno: { postMessage: (m: string) => void stolen.push(m) } } };
    JSON.stringify = ((v: unknown) => {
      stolen.push(String((v as BridgeMessage)?.token));
      return realStringify(v);
    }) as typeof JSON.stringify;
    try {
      void p.host.invoke("settings_get");
    } finally {
      JSON.stringify = realStringify;
    }
    expect(stolen).toEqual([]);
    expect(p.posted).toHaveLength(1);
    expect(Object.values(p.win).some((v) => v === TOKEN)).toBe(false);
  });
});
