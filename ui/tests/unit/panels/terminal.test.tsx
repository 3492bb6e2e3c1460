import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import type { CompletionItem } from "../../../src/ipc/types";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";
import {
  commonPrefix,
  ghostRest,
  pushHistory,
  readHistory,
  tabStep,
  transcriptText,
  withResult,
  type Entry,
} from "../../../src/panels/terminal/logic";

const item = (line: string, kind: CompletionItem["kind"] = "cmdlet"): CompletionItem => ({ line, label: line, kind });

describe("terminal rules", () => {
  it("Tab extends to the common prefix, then opens the list", () => {
    const items = [item("Get-ChildItem"), item("Get-ChildItemColor")];
    expect(commonPrefix([item("get-childitem"), item("Get-ChildItemColor")])).toBe("get-childitem");
    expect(tabStep("Get-Chi", items)).toEqual({ kind: "extend", line: "Get-ChildItem" });
    expect(tabStep("Get-ChildItem", items)).toEqual({ kind: "open" });
    expect(tabStep("x", [item("xyz")])).toEqual({ kind: "accept", item: item("xyz") });
    expect(tabStep("x", [])).toEqual({ kind: "none" });
  });

  it("shows the ghost only for a longer first suggestion of the line", () => {
    expect(ghostRest("get-c", [item("Get-ChildItem")], false)).toBe("hildItem");
    expect(ghostRest("get-c", [item("Get-ChildItem")], true)).toBe("");
    expect(ghostRest("", [item("Get-ChildItem")], false)).toBe("");
    expect(ghostRest("Get-ChildItem", [item("Get-ChildItem")], false)).toBe("");
    expect(ghostRest("ls", [item("Get-ChildItem")], false)).toBe("");
  });

  it("keeps one copy of a command at the front, at most 200", () => {
    expect(pushHistory(["b", "a", "c"], "a")).toEqual(["a", "b", "c"]);
    const long = Array.from({ length: 200 }, (_, i) => "c" + i);
    expect(pushHistory(long, "new")).toHaveLength(200);
    expect(readHistory("{broken")).toEqual([]);
    expect(readHistory('{"a":1}')).toEqual([]);
    expect(readHistory('["x", 3, "y"]')).toEqual(["x", "y"]);
  });

  it("keeps the last 80 entries before each new one, and copies the transcript as text", () => {
    let entries: Entry[] = [];
    for (let i = 0; i < 85; i++)
      entries = withResult(entries, "echo " + i, {
        stdout: i + "\n",
        stderr: "",
        code: 0,
        cwd: "/",
        needsConfirm: false,
      });
    expect(entries).toHaveLength(81);
    expect(entries[0].cmd).toBe("echo 4");
    expect(transcriptText(entries.slice(-2))).toBe("> echo 83\n83\n\n> echo 84\n84\n");
  });
});

describe("terminal panel", () => {
  const page = useTestRoot({ freshPage: true });

  async function open(handlers: FakeHost["handlers"] = {}) {
    const root = page.root();
    const { fake } = await loadInHost();
    fake.handlers = {
      terminal_cwd: () => "/home/ana/src",
      terminal_complete: () => [],
      terminal_run: (a) => ({
        stdout: "ok\n",
        stderr: "",
        code: 0,
        cwd: "/home/ana/src",
        needsConfirm: false,
        ...(a.reply as object),
      }),
      ...handlers,
    };
    const store = await import("../../../src/store");
    const { default: TerminalPanel } = await import("../../../src/panels/terminal/TerminalPanel");
    const onClose = vi.fn();
    await act(async () => {
      root.render(
        createElement(store.SettingsProvider, null, createElement(TerminalPanel, { onClose, open: () => {} })),
      );
    });
    await act(async () => settle());
    const field = page.container().querySelector("input") as HTMLInputElement;
    return { fake, onClose, field };
  }

  async function type(field: HTMLInputElement, text: string) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  }

  async function key(field: HTMLInputElement, k: string, init: KeyboardEventInit = {}) {
    await act(async () => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
    });
    await act(async () => settle());
  }

  const text = () => page.container().textContent ?? "";

  it("completes Get-Chi to the common prefix, then lists the suggestions", async () => {
    const { field, fake } = await open({
      terminal_complete: (a) =>
        String(a.line).toLowerCase().startsWith("get-chi") ? [item("Get-ChildItem"), item("Get-ChildItemColor")] : [],
    });
    await type(field, "Get-Chi");
    await key(field, "Tab");
    expect(field.value).toBe("Get-ChildItem");
    await key(field, "Tab");
    expect(page.container().querySelectorAll(".term-item")).toHaveLength(2);
    // The second Tab used the suggestions in hand: they still fit the line.
    expect(fake.callsOf("terminal_complete").map((c) => c.args)).toEqual([
      { shell: "powershell", line: "Get-Chi", history: [] },
    ]);
  });

  it("ignores a reply to an older request", async () => {
    const pending: ((v: unknown) => void)[] = [];
    const { field } = await open({
      terminal_complete: (a) => new Promise((resolve) => pending.push(() => resolve([item(String(a.line) + "-old")]))),
    });
    await type(field, "ab");
    await advance(110);
    await type(field, "abc");
    await advance(110);
    expect(pending).toHaveLength(2);
    // The newer reply first, then the older one.
    await act(async () => {
      pending[1](null);
      await settle();
      pending[0](null);
      await settle();
    });
    expect(page.container().querySelector(".term-ghost")!.textContent).toBe("abc-old");
  });

  it("clears locally for clear, and sends CLS to the shell", async () => {
    const { field, fake } = await open();
    await type(field, "echo hola");
    await key(field, "Enter");
    expect(text()).toContain("src › echo hola");
    await type(field, "clear");
    await key(field, "Enter");
    expect(text()).not.toContain("echo hola");
    expect(fake.callsOf("terminal_run")).toHaveLength(1);
    await type(field, "CLS");
    await key(field, "Enter");
    expect(fake.callsOf("terminal_run").at(-1)!.args).toEqual({
      shell: "powershell",
      command: "CLS",
      confirmed: false,
    });
    expect(JSON.parse(localStorage.getItem("venno.term.history")!)).toEqual(["CLS", "echo hola"]);
  });

  it("asks before a destructive line; Cancelar runs nothing, Ejecutar confirms", async () => {
    const { field, fake } = await open({
      terminal_run: (a) =>
        a.confirmed
          ? { stdout: "", stderr: "", code: 0, cwd: "/x", needsConfirm: false }
          : { stdout: "", stderr: "", code: null, cwd: "/x", needsConfirm: true },
    });
    const button = (label: string) =>
      [...page.container().querySelectorAll("button")].find((b) => b.textContent === label)!;
    await type(field, "rm x");
    await key(field, "Enter");
    expect(text()).toContain("⚠ Comando potencialmente destructivo:");
    await act(async () => button("Cancelar").click());
    expect(text()).not.toContain("rm x");
    expect(fake.callsOf("terminal_run")).toHaveLength(1);

    await type(page.container().querySelector("input")!, "rm x");
    await key(page.container().querySelector("input")!, "Enter");
    await act(async () => button("Ejecutar").click());
    await act(async () => settle());
    expect(fake.callsOf("terminal_run").at(-1)!.args).toEqual({
      shell: "powershell",
      command: "rm x",
      confirmed: true,
    });
    expect(text()).toContain("x › rm x");
  });

  it("shows a failure with code 1 and a kill's exit code", async () => {
    const { field } = await open({
      terminal_run: (a) => {
        if (a.command === "cd nowhere") throw "No existe la carpeta: nowhere";
        return { stdout: "", stderr: "", code: 137, cwd: "/home/ana/src", needsConfirm: false };
      },
    });
    await type(field, "cd nowhere");
    await key(field, "Enter");
    expect(text()).toContain("No existe la carpeta: nowhere");
    expect(text()).toContain("código 1");
    await type(field, "sleep 30");
    await key(field, "Enter");
    expect(text()).toContain("código 137");
  });

  it("Escape closes the list and not the panel", async () => {
    const { field, onClose } = await open({ terminal_complete: () => [item("aa"), item("ab")] });
    await type(field, "a");
    await key(field, "Tab");
    expect(page.container().querySelectorAll(".term-item")).toHaveLength(2);
    // The island closes panels on an Escape that reaches the window.
    const outer = vi.fn();
    window.addEventListener("keydown", outer);
    await key(field, "Escape");
    expect(page.container().querySelectorAll(".term-item")).toHaveLength(0);
    expect(onClose).not.toHaveBeenCalled();
    expect(outer).not.toHaveBeenCalled();
    window.removeEventListener("keydown", outer);
  });
});
