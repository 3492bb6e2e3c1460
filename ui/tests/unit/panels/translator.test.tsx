// The translator: its rules as a table, and the panel against the fake host.
import { act, createElement } from "react";
import { describe, expect, it } from "vitest";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import {
  initialLangs,
  initialProvider,
  initialTranslation,
  languageName,
  readHistory,
  swapped,
  translateRequest,
  translation,
  withEntry,
  type Langs,
  type Translation,
  type TranslationAction,
} from "../../../src/panels/translator/translator";
import type { TranslateResult } from "../../../src/ipc";
import { defaultSettings, type Settings } from "../../../src/store/defaults";

const result = (detected: string | null): TranslateResult => ({ text: "hola", detected, provider: "MyMemory" });

describe("translator rules", () => {
  it.each<[string, Langs, TranslateResult | null, Langs | null]>([
    ["auto before any translation does nothing", { from: "auto", to: "en" }, null, null],
    ["auto without a detected language does nothing", { from: "auto", to: "en" }, result(null), null],
    ["auto with fr-FR detected", { from: "auto", to: "en" }, result("fr-FR"), { from: "en", to: "fr" }],
    ["a chosen source swaps", { from: "de", to: "es" }, null, { from: "es", to: "de" }],
  ])("swap: %s", (_name, langs, res, expected) => {
    expect(swapped(langs, res)).toEqual(expected);
  });

  it.each([
    ["fr", "Francés"],
    ["FR-ca", "Francés"],
    ["zh-CN", "Chino"],
    ["xx", "xx"],
  ])("language name of %s", (code, name) => {
    expect(languageName(code)).toBe(name);
  });

  it("starts from the interface language and the configured provider", () => {
    expect(initialLangs("es")).toEqual({ from: "auto", to: "en" });
    expect(initialLangs("en")).toEqual({ from: "auto", to: "es" });
    expect(initialProvider("none")).toBe("mymemory");
    expect(initialProvider("groq")).toBe("ai");
  });

  it("keeps 30 entries of 300 characters, newest first, and reads anything", () => {
    let list = readHistory(null);
    for (let i = 0; i < 31; i++) list = withEntry(list, "t" + i + "x".repeat(400), "r" + i);
    expect(list).toHaveLength(30);
    expect(list[0].a).toHaveLength(300);
    expect(list[0].b).toBe("r30");
    expect(list.at(-1)!.b).toBe("r1");
    expect(readHistory("nope")).toEqual([]);
    expect(readHistory('[{"a":"x","b":"y"},{"a":1}]')).toEqual([{ a: "x", b: "y" }]);
  });
});

describe("translation record", () => {
  const groq: Settings = { ...defaultSettings, ai: { ...defaultSettings.ai, provider: "groq", model: "llama-3" } };
  const start = (from: Partial<Translation> = {}): Translation => ({ ...initialTranslation(defaultSettings), ...from });
  const after = (t: Translation, actions: TranslationAction[]) => actions.reduce(translation, t);

  it("starts empty, into English from Spanish and on the configured AI provider", () => {
    expect(initialTranslation(defaultSettings)).toEqual({
      from: "auto",
      to: "en",
      text: "",
      provider: "mymemory",
      result: null,
      turns: 0,
    });
    expect(initialTranslation({ ...groq, language: "en" })).toMatchObject({ to: "es", provider: "ai" });
  });

  it.each<[string, Partial<Translation>, Partial<Translation>]>([
    [
      "a result becomes the text, translated back into the detected language",
      { text: "bonjour", result: result("fr-FR") },
      { from: "en", to: "fr", text: "hola", result: null, turns: 1 },
    ],
    [
      "without a result a chosen pair swaps and the text stays",
      { from: "de", to: "es", text: "hallo" },
      { from: "es", to: "de", text: "hallo", result: null, turns: 1 },
    ],
    [
      "a chosen pair with a result takes the result as the text",
      { from: "de", to: "es", text: "hallo", result: result(null), turns: 1 },
      { from: "es", to: "de", text: "hola", result: null, turns: 2 },
    ],
  ])("swap: %s", (_name, from, expected) => {
    expect(after(start(from), [{ type: "swap" }])).toMatchObject(expected);
  });

  it.each<[string, TranslationAction[]]>([
    ["before any translation", []],
    ["after a history entry, whose language is unknown", [{ type: "recalled", entry: { a: "uno", b: "one" } }]],
  ])("swapping from automatic detection does nothing %s", (_name, actions) => {
    const t = after(start(), actions);
    expect(after(t, [{ type: "swap" }])).toBe(t);
  });

  it("a history entry brings back its text and translation", () => {
    const t = after(start({ text: "otro", result: result("fr") }), [
      { type: "recalled", entry: { a: "uno", b: "one" } },
    ]);
    expect(t.text).toBe("uno");
    expect(t.result).toEqual({ text: "one", detected: null, provider: "" });
  });

  it("sends the languages and provider chosen, with the AI model when one is set", () => {
    const t = after(initialTranslation(groq), [
      { type: "set", field: "text", value: "hallo" },
      { type: "set", field: "from", value: "de" },
      { type: "set", field: "to", value: "fr" },
    ]);
    expect(translateRequest(t.text, t, t.provider, groq)).toEqual({
      text: "hallo",
      from: "de",
      to: "fr",
      provider: "ai",
      aiProvider: "groq",
      aiModel: "llama-3",
    });
  });
});

describe("translator panel", () => {
  const page = useTestRoot({ freshPage: true });

  async function mount(handlers: FakeHost["handlers"] = {}, ai = { provider: "none" }) {
    const { fake } = await loadInHost({ settings: { ai } });
    fake.handlers = {
      translate: (a) => {
        const req = a.request as { text: string };
        return { text: "[" + req.text + "]", detected: "fr-FR", provider: "MyMemory" };
      },
      ...handlers,
    };
    const store = await import("../../../src/store");
    const { default: TranslatorPanel } = await import("../../../src/panels/translator/TranslatorPanel");
    // As on the island, the panel draws once the stored settings are in.
    const WhenReady = () =>
      store.useSettings().ready ? createElement(TranslatorPanel, { onClose: () => {}, open: () => {} }) : null;
    await act(async () => {
      page.root().render(createElement(store.SettingsProvider, null, createElement(WhenReady)));
    });
    await act(async () => settle());
    return fake;
  }

  const q = <T extends Element>(s: string) => page.container().querySelector<T>(s)!;
  const button = (name: string) =>
    [...page.container().querySelectorAll("button")].find(
      (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
    )!;
  async function write(text: string) {
    const field = q<HTMLTextAreaElement>("textarea");
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  }
  const click = async (name: string) => {
    await act(async () => button(name).click());
    for (let i = 0; i < 5; i++) await act(async () => settle());
  };

  it("starts on MyMemory with the AI choice disabled, translates and swaps to the detected language", async () => {
    const fake = await mount();
    const provider = q<HTMLSelectElement>('select[aria-label="Proveedor"]');
    expect(provider.value).toBe("mymemory");
    expect(provider.querySelector<HTMLOptionElement>('option[value="ai"]')!.disabled).toBe(true);
    expect(provider.querySelector<HTMLOptionElement>('option[value="ai"]')!.textContent).toBe(
      "Venno AI (sin configurar)",
    );
    expect(page.container().textContent).toContain("api.mymemory.translated.net");
    await click("Intercambiar");
    expect(q<HTMLSelectElement>('select[aria-label="Idioma de origen"]').value).toBe("auto");
    await write("bonjour");
    await click("Traducir");
    expect(fake.callsOf("translate")[0].args.request).toEqual({
      text: "bonjour",
      from: "auto",
      to: "en",
      provider: "mymemory",
      aiProvider: "none",
    });
    expect(page.container().textContent).toContain("Detectado: Francés");
    expect(q(".tr-translation").textContent).toBe("[bonjour]");
    await click("Intercambiar");
    expect(q<HTMLSelectElement>('select[aria-label="Idioma de origen"]').value).toBe("en");
    expect(q<HTMLSelectElement>('select[aria-label="Idioma de destino"]').value).toBe("fr");
    expect(q<HTMLTextAreaElement>("textarea").value).toBe("[bonjour]");
    expect(page.container().querySelector(".tr-translation")).toBeNull();
  });

  it("a failure shows its text and keeps the last result", async () => {
    const fake = await mount();
    await write("uno");
    await click("Traducir");
    fake.fail.translate = "MyMemory: LIMIT EXCEEDED";
    await write("dos");
    await click("Traducir");
    expect(q(".tr-error").textContent).toBe("MyMemory: LIMIT EXCEEDED");
    expect(q(".tr-translation").textContent).toBe("[uno]");
    expect(button("Traducir").disabled).toBe(false);
  });

  it("translates the newest copied text that is not a picture", async () => {
    const fake = await mount({
      clipboard_list: () => [
        { id: 2, kind: "image", text: "", thumb: "", pinned: false, created: 2 },
        { id: 1, kind: "text", text: "copiado", thumb: "", pinned: false, created: 1 },
      ],
    });
    await click("Traducir lo copiado");
    expect(q<HTMLTextAreaElement>("textarea").value).toBe("copiado");
    expect((fake.callsOf("translate")[0].args.request as { text: string }).text).toBe("copiado");
  });

  it("keeps a history only while switched on, and deletes it when switched off", async () => {
    const fake = await mount({}, { provider: "groq" });
    expect(q<HTMLSelectElement>('select[aria-label="Proveedor"]').value).toBe("ai");
    await click("Historial");
    expect(page.container().textContent).toContain("Sin historial");
    await act(async () => q<HTMLButtonElement>('[role="switch"]').click());
    expect(localStorage.getItem("venno.translate.history.on")).toBe("1");
    await click("Historial");
    await write("uno");
    await click("Traducir");
    expect(JSON.parse(localStorage.getItem("venno.translate.history")!)).toEqual([{ a: "uno", b: "[uno]" }]);
    expect(fake.callsOf("translate")[0].args.request).toMatchObject({ provider: "ai", aiProvider: "groq" });
    await click("Historial");
    await click("uno[uno]");
    expect(q<HTMLTextAreaElement>("textarea").value).toBe("uno");
    await click("Historial");
    await act(async () => q<HTMLButtonElement>('[role="switch"]').click());
    expect(localStorage.getItem("venno.translate.history.on")).toBe("0");
    expect(localStorage.getItem("venno.translate.history")).toBeNull();
    expect(page.container().textContent).toContain("Sin historial");
  });
});
