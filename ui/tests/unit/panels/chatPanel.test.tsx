// The chat panel mounted with the fake host: replies typed out and drawn by
// the renderer, their buttons, dictation events, and what leaving undoes.
import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";

const page = useTestRoot({ freshPage: true });

async function flush() {
  for (let i = 0; i < 10; i++) await act(async () => settle());
}

async function mount(handlers: FakeHost["handlers"] = {}, ai: Record<string, unknown> = { provider: "groq" }) {
  const { fake } = await loadInHost({ settings: { ai } });
  fake.handlers = {
    vault_default: () => "/v",
    memory_scan: () => [],
    ai_chat: () => ({ text: "Hola **mundo**.", model: "m", provider: "groq" }),
    ai_attachment_preview: (a) => ({ type: "text", name: String(a.path).split("/").pop(), chars: 3, truncated: false }),
    ...handlers,
  };
  const store = await import("../../../src/store");
  const shell = await import("../../../src/island/shellStores");
  const table = await import("../../../src/panels/table");
  const { default: ChatPanel } = await import("../../../src/panels/chat/ChatPanel");
  const open = vi.fn();
  await act(async () => {
    page
      .root()
      .render(createElement(store.SettingsProvider, null, createElement(ChatPanel, { onClose: () => {}, open })));
  });
  await flush();
  const field = page.container().querySelector("textarea") as HTMLTextAreaElement;
  return { fake, shell, table, open, field };
}

async function type(field: HTMLTextAreaElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  await act(async () => {
    setter.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function enter(field: HTMLTextAreaElement) {
  await act(async () => {
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  });
  await flush();
}

const text = () => page.container().textContent ?? "";
const button = (name: string) =>
  [...page.container().querySelectorAll("button")].find(
    (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
  )!;

describe("chat panel", () => {
  it("greets, then types a reply out word by word and draws it whole at the end", async () => {
    const { fake, field } = await mount();
    expect(text()).toContain("¡Hola! Soy Venno AI.");
    expect(document.activeElement).toBe(field);
    await type(field, "hola");
    await enter(field);
    expect(fake.callsOf("ai_chat")).toHaveLength(1);
    expect(field.value).toBe("");
    const reply = () => page.container().querySelector(".chat-msg.assistant.last")?.textContent ?? "";
    await advance(100);
    const early = reply();
    expect("Hola mundo.".startsWith(early)).toBe(true);
    expect(early).not.toBe("Hola mundo.");
    await advance(3500);
    expect(reply()).toBe("Hola mundo.");
    expect(page.container().querySelector(".chat-typing")).toBeNull();
    expect(page.container().querySelector(".chat-msg.assistant.last strong")?.textContent).toBe("mundo");
    expect(JSON.parse(localStorage.getItem("venno.ai.history")!)).toEqual([
      { role: "user", content: "hola" },
      { role: "assistant", content: "Hola **mundo**." },
    ]);
  });

  it("a reply's button sends its text to the provider, even a slash command", async () => {
    const { fake, field } = await mount({
      ai_chat: () => ({
        text: '¿Lo guardo?\n\n```buttons [{"label":"Guárdalo","value":"/recuerda x"}]```',
        model: "m",
        provider: "groq",
      }),
    });
    await type(field, "algo");
    await enter(field);
    await act(async () => page.container().querySelector<HTMLElement>(".chat-typing")!.click());
    await act(async () => button("Guárdalo").click());
    await flush();
    expect(fake.callsOf("memory_write")).toHaveLength(0);
    const last = fake.callsOf("ai_chat").at(-1)!.args.request as { messages: { content: string }[] };
    expect(last.messages.at(-1)).toEqual({ role: "user", content: "/recuerda x" });
  });

  it("a double click on a reply's button sends once, and the row answers again once that send ends", async () => {
    const { fake, field } = await mount({
      ai_chat: () =>
        fake.callsOf("ai_chat").length === 1
          ? {
              text: '¿Seguimos?\n\n```buttons [{"label":"Sí","value":"Sí"},{"label":"No","value":"No"}]```',
              model: "m",
              provider: "groq",
            }
          : new Promise((done) => setTimeout(() => done({ text: "Vale.", model: "m", provider: "groq" }), 1000)),
    });
    await type(field, "algo");
    await enter(field);
    await act(async () => page.container().querySelector<HTMLElement>(".chat-typing")!.click());
    // What a double click delivers: two clicks, then the double click itself.
    await act(async () => {
      const yes = button("Sí");
      yes.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
      yes.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 2 }));
      yes.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, detail: 2 }));
    });
    await flush();
    expect(fake.callsOf("ai_chat")).toHaveLength(2);
    // Spent while its message waits for the reply.
    expect(button("No").disabled).toBe(true);
    await advance(1000);
    await act(async () => page.container().querySelector<HTMLElement>(".chat-typing")?.click());
    await flush();
    expect(fake.callsOf("ai_chat")).toHaveLength(2);
    const said = () => [...page.container().querySelectorAll(".chat-msg.user")].map((m) => m.textContent);
    expect(said()).toEqual(["algo", "Sí"]);
    expect(button("No").disabled).toBe(false);
    await act(async () => button("No").click());
    await advance(1000);
    await flush();
    expect(fake.callsOf("ai_chat")).toHaveLength(3);
    expect(said()).toEqual(["algo", "Sí", "No"]);
  });

  it("a preview keeps the size the chat was enlarged to, also after full screen and when it closes", async () => {
    const { table, field } = await mount({
      ai_chat: () => ({ text: "```html\n<p>hola</p>\n```", model: "m", provider: "groq" }),
      sandbox_put: () => "http://127.0.0.1:9/s/uno",
    });
    await type(field, "una página");
    await enter(field);
    await act(async () => page.container().querySelector<HTMLElement>(".chat-typing")!.click());
    const size = () => table.panelSizeOverride.get();
    await act(async () => button("Ampliar").click());
    await act(async () => button("Vista previa").click());
    await flush();
    expect(page.container().querySelector("iframe")?.getAttribute("src")).toBe("http://127.0.0.1:9/s/uno");
    expect(size()).toEqual({ w: 780, h: 580 });
    await act(async () => button("Pantalla completa").click());
    expect(size()).toEqual({ w: 900, h: 640 });
    await act(async () => button("Salir de pantalla completa").click());
    expect(size()).toEqual({ w: 780, h: 580 });
    await act(async () => button("Pantalla completa").click());
    await act(async () => button("Ver código").click());
    expect(size()).toEqual({ w: 780, h: 580 });
    expect(button("Reducir")).toBeDefined();
  });

  it("follows dictation events and offers the fix of an error", async () => {
    const { fake, field } = await mount();
    await type(field, "Hola");
    await act(async () => button("Dictar por voz").click());
    expect(fake.callsOf("voice_start").map((c) => c.args)).toEqual([{ lang: "es-ES" }]);
    await act(async () => {
      fake.emit("island://voice", { kind: "start", text: "" });
      fake.emit("island://voice", { kind: "partial", text: "good morning" });
    });
    expect(field.value).toBe("Hola good morning");
    expect(field.placeholder).toBe("Te escucho… habla con normalidad");
    expect(button("Parar el dictado")).toBeDefined();
    await act(async () => {
      fake.emit("island://voice", {
        kind: "error",
        text: "",
        error: "El idioma de dictado no está instalado",
        fix: "speech",
      });
      fake.emit("island://voice", { kind: "end", text: "" });
    });
    expect(text()).toContain("El idioma de dictado no está instalado");
    expect(button("Dictar por voz")).toBeDefined();
    fake.fail.voice_open_settings = "Página no disponible";
    await act(async () => button("Abrir Configuración").click());
    await flush();
    expect(text()).toContain("Página no disponible");
    expect(button("Abrir Configuración")).toBeUndefined();
  });

  it("takes dropped files while open and undoes everything when it closes", async () => {
    const { fake, shell, table } = await mount();
    await act(async () => shell.panelDropHandlers.get("ai")!(["/d/uno.txt"]));
    await flush();
    expect(page.container().querySelector(".chat-chip-name")?.textContent).toBe("uno.txt");
    expect(page.container().querySelector("textarea")!.placeholder).toBe("¿Qué quieres saber de esto?");
    await act(async () => button("Ampliar").click());
    expect(table.panelSizeOverride.get()).toEqual({ w: 780, h: 580 });
    await act(async () => page.root().render(null));
    await flush();
    expect(fake.callsOf("voice_stop")).toHaveLength(1);
    expect(shell.panelDropHandlers.get("ai")).toBeUndefined();
    expect(table.panelSizeOverride.get()).toBeNull();
  });

  it("without a provider says so and refuses", async () => {
    const { fake, field } = await mount({}, { provider: "none" });
    expect(text()).toContain("Sin conectar");
    await type(field, "hola");
    await enter(field);
    expect(text()).toContain("Aún no tengo cerebro conectado");
    expect(fake.callsOf("ai_chat")).toHaveLength(0);
  });
});
