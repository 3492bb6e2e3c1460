// The chat's send pipeline against the fake host: local commands, quick
// contexts, requests, attachments, dictation and the stored history.
import { describe, expect, it } from "vitest";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";
import type { Settings } from "../../../src/store/defaults";
import type { ChatEntry } from "../../../src/panels/chat/entries";

useTestRoot({ freshPage: true });

const base = (p: string) => p.split("/").pop();
/** Lets a send started from an event run to its end. */
async function flush() {
  for (let i = 0; i < 10; i++) await settle();
}

async function start(change: (s: Settings) => void = () => {}, handlers: FakeHost["handlers"] = {}) {
  const { fake } = await loadInHost();
  fake.handlers = {
    vault_default: () => "/home/ana/Vault",
    vault_init: () => null,
    memory_scan: () => [],
    memory_read: () => {
      throw "No such file or directory (os error 2)";
    },
    memory_write: (a) => a.id,
    tasks_save: () => 7,
    ai_chat: () => ({ text: "Hecho.", model: "m", provider: "groq" }),
    ai_attachment_preview: (a) => {
      if (String(a.path).includes("bad")) throw "No se puede leer el archivo";
      return { type: "text", name: base(String(a.path)), chars: 1200, truncated: false };
    },
    ...handlers,
  };
  const { defaultSettings } = await import("../../../src/store/defaults");
  const settings: Settings = structuredClone(defaultSettings);
  settings.ai.provider = "groq";
  change(settings);
  const chat = await import("../../../src/panels/chat/chatSession");
  const shell = await import("../../../src/island/shellStores");
  const session = chat.createChatSession(() => settings);
  const entries = () => session.view.get().entries;
  const sent = () => fake.callsOf("ai_chat").map((c) => c.args.request as Record<string, unknown>);
  return { fake, session, settings, chat, shell, entries, sent };
}

/** Answers ai_chat after `ms` of the fake clock. */
const slowReply = (ms: number) => () =>
  new Promise((resolve) => setTimeout(() => resolve({ text: "Tarde.", model: "m", provider: "groq" }), ms));

describe("local commands", () => {
  it("/recuerda writes a memory note titled by the first sentence, without the provider", async () => {
    const { fake, session, entries } = await start();
    await session.send("  /recuerda Pan. Y leche  ");
    const [write] = fake.callsOf("memory_write").map((c) => c.args);
    expect(write.root).toBe("/home/ana/Vault");
    expect(write.id).toBe("Memoria IA/Pan.md");
    expect(write.content).toContain("\n# Pan\n\nPan. Y leche\n");
    expect(fake.callsOf("ai_chat")).toHaveLength(0);
    expect(entries()).toEqual([
      { role: "user", content: "/recuerda Pan. Y leche" },
      {
        role: "assistant",
        content: "✓ Lo recordaré. Guardado en **Memoria IA/Pan.md** (panel **Memoria IA**).",
        local: true,
        fresh: true,
      },
    ]);
  });

  it.each([
    ["memory_write", "/recuerda algo", "Sin permiso de escritura"],
    ["tasks_save", "/tarea algo", "Base de datos no inicializada"],
  ])("a failing %s shows only its error", async (command, text, error) => {
    const { fake, session, entries } = await start();
    fake.fail[command] = error;
    await session.send(text);
    expect(entries()).toEqual([{ role: "assistant", content: error, error: true }]);
  });

  it("/tarea saves the first line as a task; a bare /tarea goes to the provider", async () => {
    const { fake, session, entries, sent } = await start();
    await session.send("/tarea Comprar pan\ny leche");
    expect(fake.callsOf("tasks_save")[0].args.task).toEqual({
      id: 0,
      title: "Comprar pan",
      notes: "",
      category: "",
      priority: 1,
      due: null,
      remind: null,
      done: false,
      created: 0,
    });
    expect(entries()[1]).toMatchObject({ content: "✓ Tarea creada: **Comprar pan**", local: true });
    await session.send("/tarea");
    expect((sent()[0].messages as unknown[]).at(-1)).toEqual({ role: "user", content: "/tarea" });
  });

  it("a slash command from a reply goes to the provider as text", async () => {
    const { fake, session, sent } = await start();
    await session.send("/recuerda x", { fromReply: true });
    expect(fake.callsOf("memory_write")).toHaveLength(0);
    expect(sent()[0].messages).toEqual([{ role: "user", content: "/recuerda x" }]);
  });
});

describe("quick actions", () => {
  it("without a provider refuses before reading anything", async () => {
    const { fake, session, entries } = await start((s) => (s.ai.provider = "none"));
    await session.send("", { quick: "pc" });
    expect(entries().map((e) => [e.role, e.content, !!e.error])).toEqual([
      ["user", "Estado del PC", false],
      ["assistant", expect.stringMatching(/^Aún no tengo cerebro conectado/), true],
    ]);
    expect(fake.calls.map((c) => c.name)).not.toContain("system_stats");
    expect(fake.calls.map((c) => c.name)).not.toContain("storage_drives");
    expect(fake.callsOf("ai_chat")).toHaveLength(0);
  });

  it.each<[string, "weather" | "clip", string, FakeHost["handlers"], string]>([
    ["weather without a city", "weather", " ", {}, "Configura una ciudad en el módulo de clima."],
    [
      "clip with only pictures",
      "clip",
      "",
      { clipboard_list: () => [{ id: 1, kind: "image", text: "", thumb: "", pinned: false, created: 0 }] },
      "No hay texto en el historial del portapapeles.",
    ],
    [
      "weather that fails",
      "weather",
      "Xq",
      { weather_get: () => Promise.reject("Ciudad no encontrada") },
      "Ciudad no encontrada",
    ],
  ])("%s gives one error entry", async (_name, quick, city, handlers, error) => {
    const { fake, session, entries } = await start((s) => (s.weather.city = city), handlers);
    await session.send("", { quick });
    expect(entries()).toEqual([{ role: "assistant", content: error, error: true }]);
    expect(fake.callsOf("ai_chat")).toHaveLength(0);
  });

  it("sends the context once; the thread keeps the short text", async () => {
    const { session, entries, sent } = await start((s) => (s.weather.city = "Vigo"), {
      weather_get: () => ({
        place: { name: "Vigo", country: "ES", admin1: "" },
        current: {
          temperature_2m: 14,
          apparent_temperature: 12,
          relative_humidity_2m: 80,
          wind_speed_10m: 9,
          weather_code: 3,
        },
        daily: { temperature_2m_max: [15, 16] },
        fetchedAt: 0,
        source: "open-meteo",
      }),
    });
    await session.send("  ", { quick: "weather" });
    await session.send("¿y mañana?");
    expect(sent()[0].messages).toEqual([
      {
        role: "user",
        content:
          "Clima actual en Vigo (Open-Meteo): 14 °C, sensación 12 °C, humedad 80%, viento 9 km/h, código WMO 3. " +
          "Máximas próximos días: 15, 16.\n\n¿Qué tiempo hace?",
      },
    ]);
    expect(sent()[1].messages).toEqual([
      { role: "user", content: "¿Qué tiempo hace?" },
      { role: "assistant", content: "Hecho." },
      { role: "user", content: "¿y mañana?" },
    ]);
    expect(entries()[0]).toEqual({ role: "user", content: "¿Qué tiempo hace?" });
  });
});

describe("requests", () => {
  it("sends every kept entry and stores the last 40", async () => {
    const history: ChatEntry[] = Array.from({ length: 45 }, (_, i) => ({
      role: i % 2 ? "assistant" : "user",
      content: "m" + i,
      ...(i === 3 || i === 9 ? { error: true } : {}),
      ...(i === 20 ? { local: true } : {}),
    }));
    localStorage.setItem("venno.ai.history", JSON.stringify(history));
    const { session, sent } = await start();
    expect(session.view.get().entries).toHaveLength(45);
    await session.send("nuevo");
    const messages = sent()[0].messages as { content: string }[];
    expect(messages).toHaveLength(43);
    expect(messages.at(-1)).toEqual({ role: "user", content: "nuevo" });
    expect(messages.map((m) => m.content)).not.toContain("m3");
    const stored = JSON.parse(localStorage.getItem("venno.ai.history")!);
    expect(stored).toHaveLength(40);
    expect(stored.at(-1)).toEqual({ role: "assistant", content: "Hecho." });
  });

  it("stores nothing more once keepHistory is off", async () => {
    const { session, settings } = await start();
    await session.send("uno");
    settings.ai.keepHistory = false;
    await session.send("dos");
    expect(session.view.get().entries).toHaveLength(4);
    expect(JSON.parse(localStorage.getItem("venno.ai.history")!)).toHaveLength(2);
  });

  it("builds the request from the settings, with the memory when asked", async () => {
    const note = {
      id: "Memoria IA/Gato.md",
      title: "Gato",
      folder: "Memoria IA",
      links: [],
      tags: [],
      size: 1,
      mtime: 1,
      excerpt: "Se llama Miso",
    };
    const { fake, session, sent, settings } = await start((s) => (s.ai.model = "llama"), { memory_scan: () => [note] });
    await session.send("hola");
    const request = sent()[0];
    expect(request).toMatchObject({ provider: "groq", model: "llama", effort: "low", attachments: [] });
    expect(request).not.toHaveProperty("baseUrl");
    const system = String(request.system);
    expect(system.startsWith(settings.ai.persona + "\nFecha y hora local: ")).toBe(true);
    expect(system).toContain("## Configuración actual del usuario\n- Tema: black");
    expect(
      system.endsWith(
        "\n## Tu memoria (notas del vault, guardadas por el usuario o con su permiso)\n- Gato: Se llama Miso\n",
      ),
    ).toBe(true);

    fake.fail.memory_scan = "El vault no existe";
    await session.send("otra");
    expect(String(sent()[1].system)).toMatch(/Bajo consumo: no$/);
    settings.memory.useInChat = false;
    const scans = fake.callsOf("memory_scan").length;
    await session.send("y otra");
    expect(fake.callsOf("memory_scan")).toHaveLength(scans);
  });

  it.each([
    [{ text: "Hola", notice: "Modelo no disponible; uso otro" }, "Hola\n\n> [!NOTE] Modelo no disponible; uso otro"],
    [{ text: "" }, "(respuesta vacía)"],
  ])("reply %#", async (reply, shown) => {
    const { session, entries } = await start(() => {}, { ai_chat: () => ({ model: "m", provider: "p", ...reply }) });
    await session.send("hola");
    expect(entries().at(-1)).toEqual({ role: "assistant", content: shown, fresh: true });
    expect(session.view.get().talking).toBe(true);
    session.finishTypeout();
    expect(entries().at(-1)!.fresh).toBe(false);
    expect(session.view.get().talking).toBe(false);
  });

  it("a provider failure becomes an error entry that is never sent back", async () => {
    const { fake, session, entries, sent } = await start();
    fake.fail.ai_chat = "Groq: clave no válida → Revisa la clave";
    await session.send("hola");
    expect(entries().at(-1)).toEqual({
      role: "assistant",
      content: "Groq: clave no válida → Revisa la clave",
      error: true,
    });
    delete fake.fail.ai_chat;
    await session.send("otra vez");
    expect(sent()[1].messages).toEqual([
      { role: "user", content: "hola" },
      { role: "user", content: "otra vez" },
    ]);
  });

  it.each([
    [300, false],
    [1000, true],
  ])("a reply after %i ms shows the waiting look: %s", async (ms, waits) => {
    const { session } = await start(() => {}, { ai_chat: slowReply(ms) });
    const looks: boolean[] = [];
    session.view.subscribe(() => looks.push(session.view.get().busy));
    const sending = session.send("hola");
    await advance(ms);
    await sending;
    await advance(2000);
    expect(looks.includes(true)).toBe(waits);
    expect(session.view.get().busy).toBe(false);
  });

  it("two sends within the waiting delay make one request", async () => {
    const { fake, session } = await start(() => {}, { ai_chat: slowReply(1000) });
    const first = session.send("uno");
    await advance(100);
    session.typed("dos");
    const second = session.send("dos");
    await advance(1000);
    await Promise.all([first, second]);
    expect(fake.callsOf("ai_chat")).toHaveLength(1);
    const third = session.send("tres");
    await advance(1000);
    await third;
    expect(fake.callsOf("ai_chat")).toHaveLength(2);
  });

  it("a reply's button or form pressed while a request is pending goes once the reply ends", async () => {
    const { fake, session, entries, sent } = await start(() => {}, { ai_chat: slowReply(1000) });
    const first = session.send("uno");
    await advance(100);
    const pressed = [session.send("Sí", { fromReply: true }), session.send("Formulario\n- A: 1", { fromReply: true })];
    expect(fake.callsOf("ai_chat")).toHaveLength(1);
    session.typed("borrador");
    await advance(1000);
    // The reply arrived and the first held message went at once after it.
    expect(fake.callsOf("ai_chat")).toHaveLength(2);
    expect(session.view.get().talking).toBe(false);
    expect(entries().some((e) => e.fresh)).toBe(false);
    await advance(2000);
    expect(await first).toBe(true);
    expect(await Promise.all(pressed)).toEqual([true, true]);
    expect(entries().map((e) => e.content)).toEqual(["uno", "Tarde.", "Sí", "Tarde.", "Formulario\n- A: 1", "Tarde."]);
    // What the user typed while waiting is not swept away by the held messages.
    expect(session.view.get().composer).toBe("borrador");
    expect(sent()[1].messages).toEqual([
      { role: "user", content: "uno" },
      { role: "assistant", content: "Tarde." },
      { role: "user", content: "Sí" },
    ]);
  });

  it("held messages of a panel that closes are dropped, and say so", async () => {
    const { fake, session } = await start(() => {}, { ai_chat: slowReply(1000) });
    const first = session.send("uno");
    await advance(100);
    const pressed = session.send("Sí", { fromReply: true });
    session.close();
    await advance(3000);
    await first;
    expect(await pressed).toBe(false);
    expect(fake.callsOf("ai_chat")).toHaveLength(1);
  });
});

describe("attachments", () => {
  it("takes the first 10 of a drop and never a path twice", async () => {
    const { fake, session } = await start();
    const paths = Array.from({ length: 12 }, (_, i) => `/d/f${i}.txt`);
    await session.attach(paths);
    expect(fake.callsOf("ai_attachment_preview")).toHaveLength(10);
    await session.attach(["/d/f3.txt", "/d/bad.bin", "/d/f3.txt"]);
    const chips = session.view.get().chips;
    expect(chips.map((c) => c.path)).toEqual([...paths.slice(0, 10), "/d/bad.bin"]);
    expect(chips.at(-1)).toEqual({
      path: "/d/bad.bin",
      name: "bad.bin",
      kind: "error",
      info: "No se puede leer el archivo",
    });
    expect(chips[0].info).toBe("Texto · 1200 car.");
  });

  it("describes each kind of preview", async () => {
    const previews: Record<string, unknown> = {
      "/a.txt": { type: "text", name: "a.txt", chars: 250000, truncated: true },
      "/b.png": { type: "image", name: "b.png", mime: "image/png", bytes: 1536 },
      "/c.pdf": { type: "pdf", name: "c.pdf", bytes: 150000 },
      "/d.zip": { type: "meta", name: "d.zip", desc: "ZIP" },
    };
    const { session } = await start(() => {}, { ai_attachment_preview: (a) => previews[String(a.path)] });
    await session.attach(Object.keys(previews));
    expect(session.view.get().chips.map((c) => [c.kind, c.info])).toEqual([
      ["text", "Texto · 250.000 car. (recortado)"],
      ["image", "Imagen · 1.5 KB"],
      ["pdf", "PDF · 146 KB"],
      ["meta", "Metadatos y texto legible"],
    ]);
  });

  it("sends files handed over before opening at once, leaving out the unreadable ones, once", async () => {
    const { shell, session, entries, sent } = await start();
    shell.pendingAiFiles.set(["/d/notas.txt", "/d/bad.bin"]);
    await session.takePending();
    expect(shell.pendingAiFiles.get()).toEqual([]);
    expect(sent()).toHaveLength(1);
    expect(sent()[0].attachments).toEqual(["/d/notas.txt"]);
    expect(sent()[0].messages).toEqual([
      { role: "user", content: "Analiza estos archivos: dime qué son, resume su contenido y lo más importante." },
    ]);
    expect(entries()[0]).toEqual({ role: "user", content: "Analiza estos archivos", files: ["/d/notas.txt"] });
    expect(session.view.get().chips).toEqual([]);
    shell.pendingAiFiles.set(["/d/otra.txt"]);
    await session.takePending();
    expect(sent()).toHaveLength(1);
    expect(session.view.get().chips.map((c) => c.path)).toEqual(["/d/otra.txt"]);
  });

  it("an ordinary send leaves failed chips out; without a provider nothing is sent at once", async () => {
    const { shell, session, sent } = await start((s) => (s.ai.provider = "none"));
    shell.pendingAiFiles.set(["/d/a.txt", "/d/bad.bin"]);
    await session.takePending();
    expect(session.view.get().chips).toHaveLength(2);
    expect(sent()).toHaveLength(0);
  });
});

describe("dictation", () => {
  const voice = (kind: string, text = "", extra = {}) => ({ kind, text, ...extra }) as never;

  it.each([
    [false, 0, "Hola buenos días"],
    [true, 1, ""],
  ])("auto-send %s", async (autoSend, requests, composer) => {
    const { fake, session, sent } = await start((s) => (s.ai.voiceAutoSend = autoSend));
    session.typed("Hola");
    session.toggleMic();
    expect(fake.callsOf("voice_start").map((c) => c.args)).toEqual([{ lang: "es-ES" }]);
    session.onVoice(voice("start"));
    expect(session.view.get().dictation.listening).toBe(true);
    session.onVoice(voice("partial", "buenos"));
    expect(session.view.get().composer).toBe("Hola buenos");
    session.onVoice(voice("final", "buenos días"));
    session.onVoice(voice("end"));
    await flush();
    expect(session.view.get().dictation.listening).toBe(false);
    expect(sent()).toHaveLength(requests);
    if (requests) expect(sent()[0].messages).toEqual([{ role: "user", content: "Hola buenos días" }]);
    expect(session.view.get().composer).toBe(composer);
  });

  it("a refused start is the voice error and listening stays off", async () => {
    const { fake, session } = await start();
    fake.fail.voice_start = "ocupado";
    session.toggleMic();
    await flush();
    expect(session.view.get().dictation).toMatchObject({ listening: false, error: { message: "ocupado" } });
  });

  it("an error offers its settings page; a refused page replaces the message", async () => {
    const { fake, session } = await start();
    session.toggleMic();
    session.onVoice(voice("error", "", { error: "El idioma de dictado no está instalado", fix: "speech" }));
    session.onVoice(voice("end"));
    expect(session.view.get().dictation.error).toEqual({
      message: "El idioma de dictado no está instalado",
      fix: "speech",
    });
    fake.fail.voice_open_settings = "No such file or directory";
    session.openVoiceSettings();
    await flush();
    expect(fake.callsOf("voice_open_settings").map((c) => c.args)).toEqual([{ page: "speech" }]);
    expect(session.view.get().dictation.error).toEqual({ message: "No such file or directory" });
  });

  it("sending while listening stops the dictation, whose end does not bring the text back", async () => {
    const { fake, session, sent } = await start();
    session.toggleMic();
    session.onVoice(voice("start"));
    session.onVoice(voice("final", "hola"));
    session.submit();
    await flush();
    expect(fake.callsOf("voice_stop")).toHaveLength(1);
    session.onVoice(voice("end"));
    await flush();
    expect(sent()[0].messages).toEqual([{ role: "user", content: "hola" }]);
    expect(session.view.get().composer).toBe("");
  });

  it("closing stops the dictation and ignores its failure", async () => {
    const { fake, session } = await start();
    fake.fail.voice_stop = "ocupado";
    session.close();
    await flush();
    expect(fake.callsOf("voice_stop")).toHaveLength(1);
  });
});
