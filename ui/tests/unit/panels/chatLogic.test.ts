// @vitest-environment node
// The chat panel's plain rules: local commands, configuration lines, typing
// out, dictation, the stored history and the format guide's examples.
import { describe, expect, it } from "vitest";
import { defaultSettings, type Settings } from "../../../src/store/defaults";
import { localCommand } from "../../../src/panels/chat/localCommands";
import { configurationLines } from "../../../src/panels/chat/systemPrompt";
import {
  tokenWeights,
  tokenize,
  tokensShown,
  typeoutMs,
  typeoutPlan,
  shownPrefix,
} from "../../../src/panels/chat/typeout";
import {
  dictationStep,
  idleDictation,
  joinPieces,
  startDictation,
  type Dictation,
} from "../../../src/panels/chat/dictation";
import { historyText, readHistory, messagesToSend, type ChatEntry } from "../../../src/panels/chat/entries";
import { fenceExamples, formatGuide } from "../../../src/panels/chat/formatGuide";
import { pcContext, clipContext } from "../../../src/panels/chat/quickContexts";
import { parseRichText } from "../../../src/registry/parse";
import { FENCE_KINDS } from "../../../src/registry/grammar";

const settingsWith = (change: (s: Settings) => void): Settings => {
  const s = structuredClone(defaultSettings);
  change(s);
  return s;
};

describe("local commands", () => {
  it.each([
    ["/recuerda Pan. Y leche", { kind: "remember", title: "Pan", content: "Pan. Y leche" }],
    ["/RECUERDA\tx", { kind: "remember", title: "x", content: "x" }],
    ["/recuerda Lista\ncon dos líneas", { kind: "remember", title: "Lista", content: "Lista\ncon dos líneas" }],
    [
      "/recuerda " + "a".repeat(80) + ". fin",
      { kind: "remember", title: "a".repeat(60), content: "a".repeat(80) + ". fin" },
    ],
    ["/tarea Comprar pan\nmás notas", { kind: "task", title: "Comprar pan" }],
    ["/Tarea  llamar", { kind: "task", title: "llamar" }],
    ["/tarea", null],
    ["/recuerda", null],
    ["/tareas x", null],
    ["hola /tarea x", null],
  ])("%j", (text, expected) => {
    expect(localCommand(text)).toEqual(expected);
  });
});

describe("configuration lines", () => {
  const line = (s: Settings, start: string) => configurationLines(s).find((l) => l.startsWith(start));

  it("default settings", () => {
    expect(configurationLines(defaultSettings)).toEqual([
      "- Tema: black · forma: floating · animaciones: full · tamaño: m · posición: center · idioma: es",
      "- Iconos del menú: search, music, clipboard, transfer, audio, connections, downloads, tasks, clock, ai, terminal, settings",
      "- Venno AI: proveedor none · avatar classic",
      "- Música: otros reproductores desactivado · Portapapeles: activo",
      "- Superposición: always · ocultar en pantalla completa: sí",
      "- Notificaciones: No molestar desactivado, silencio 23:00-08:00",
      "- Clima: sin ciudad · Monitores: 0 webs, 0 servidores · Bajo consumo: no",
    ]);
  });

  it.each<[string, (s: Settings) => void, string, string]>([
    [
      "a provider and model",
      (s) => ((s.ai.provider = "groq"), (s.ai.model = "llama")),
      "- Venno AI",
      "- Venno AI: proveedor Groq, modelo llama · avatar classic",
    ],
    [
      "an unknown provider",
      (s) => (s.ai.provider = "otro"),
      "- Venno AI",
      "- Venno AI: proveedor otro · avatar classic",
    ],
    [
      "hidden icons",
      (s) => ((s.hover.icons = ["ai", "music"]), (s.hover.hidden = ["music"])),
      "- Iconos",
      "- Iconos del menú: ai",
    ],
    [
      "overlay apps",
      (s) => (
        (s.overlay.mode = "only"),
        (s.overlay.apps = ["code.exe", "obs.exe"]),
        (s.overlay.hideFullscreen = false)
      ),
      "- Superposición",
      "- Superposición: only (code.exe, obs.exe) · ocultar en pantalla completa: no",
    ],
    [
      "clipboard paused",
      (s) => (s.clipboard.paused = true),
      "- Música",
      "- Música: otros reproductores desactivado · Portapapeles: en pausa",
    ],
    [
      "clipboard off wins over paused",
      (s) => ((s.clipboard.enabled = false), (s.clipboard.paused = true)),
      "- Música",
      "- Música: otros reproductores desactivado · Portapapeles: desactivado",
    ],
    [
      "city, monitors and low power",
      (s) => (
        (s.weather.city = "Vigo"),
        (s.monitors.websites = [{ id: "w", url: "https://a", intervalSec: 300 }]),
        (s.performance.lowPower = true)
      ),
      "- Clima",
      "- Clima: Vigo · Monitores: 1 webs, 0 servidores · Bajo consumo: sí",
    ],
  ])("%s", (_name, change, start, expected) => {
    expect(line(settingsWith(change), start)).toBe(expected);
  });
});

describe("typing out", () => {
  it("cuts into white space plus a word and weighs pauses and code", () => {
    expect(tokenize("Hola,  mundo.\nAdiós")).toEqual(["Hola,", "  mundo.", "\nAdiós"]);
    expect(tokenize("   ")).toEqual(["   "]);
    expect(tokenWeights(["Hola,", " mundo.", "\nAdiós", " ¿sí?", " a;", " b:", " c…"])).toEqual([
      2.6, 5, 2.5, 5, 2.6, 5, 5,
    ]);
    // Inside a fence every token is light; the fence tokens toggle it.
    expect(tokenWeights(["```js", "\nx", " y", "\n```", " z"])).toEqual([0.25, 1.75, 0.25, 2.5, 1]);
  });

  it.each([
    ["a", 450],
    ["x".repeat(100), 1100],
    ["x".repeat(1000), 3500],
  ])("%#: total time clamped to 450..3500 ms", (text, ms) => {
    expect(typeoutMs(text)).toBe(ms);
  });

  it("shows whole tokens as time passes and the whole text at the end", () => {
    const text = "Uno dos tres. Cuatro";
    const plan = typeoutPlan(text);
    expect(tokensShown(plan, 0)).toBe(0);
    const seen: string[] = [];
    for (let t = 0; t < plan.totalMs; t += 16) seen.push(shownPrefix(plan, tokensShown(plan, t)));
    seen.push(shownPrefix(plan, tokensShown(plan, plan.totalMs)));
    expect(seen.at(-1)).toBe(text);
    // Prefixes only grow, and always end on a token boundary.
    for (let i = 1; i < seen.length; i++) expect(seen[i].startsWith(seen[i - 1])).toBe(true);
    expect(new Set(seen)).toEqual(new Set(["", "Uno", "Uno dos", "Uno dos tres.", text]));
  });
});

describe("dictation", () => {
  const run = (
    events: Parameters<typeof dictationStep>[1][],
    start: Dictation = startDictation(idleDictation, "Hola"),
  ) => {
    let d = start;
    const composers: string[] = [];
    let ended = false;
    for (const e of events) {
      const step = dictationStep(d, e);
      d = step.dictation;
      if (step.composer !== undefined) composers.push(step.composer);
      ended ||= !!step.ended;
    }
    return { d, composers, ended };
  };

  it("joins base, settled and guessed text", () => {
    const { d, composers, ended } = run([
      { kind: "start", text: "" },
      { kind: "partial", text: "buenos" },
      { kind: "final", text: "buenos días" },
      { kind: "partial", text: " qué tal " },
      { kind: "end", text: "" },
    ]);
    expect(composers).toEqual([
      "Hola buenos",
      "Hola buenos días",
      "Hola buenos días qué tal",
      "Hola buenos días qué tal",
    ]);
    expect(d.listening).toBe(false);
    expect(ended).toBe(true);
  });

  it("ends without settled text, and keeps an error's fix", () => {
    const { d, ended } = run([
      { kind: "error", text: "", error: "El idioma de dictado no está instalado", fix: "speech" },
      { kind: "end", text: "" },
    ]);
    expect(ended).toBe(false);
    expect(d.error).toEqual({ message: "El idioma de dictado no está instalado", fix: "speech" });
    expect(dictationStep(idleDictation, { kind: "error", text: "" }).dictation.error).toEqual({
      message: "Error de dictado",
    });
    expect(joinPieces(" a ", "", "  ", "b")).toBe("a b");
  });
});

describe("history and messages", () => {
  const entries: ChatEntry[] = [
    { role: "user", content: "hola" },
    { role: "assistant", content: "fallo", error: true },
    { role: "assistant", content: "✓ Tarea", local: true, fresh: true },
    { role: "assistant", content: "¿qué tal?", fresh: true },
  ];

  it("leaves failures and local confirmations out of what is sent", () => {
    expect(messagesToSend(entries, "nuevo")).toEqual([
      { role: "user", content: "hola" },
      { role: "assistant", content: "¿qué tal?" },
      { role: "user", content: "nuevo" },
    ]);
  });

  it("stores the last 40 without the typing mark and reads back what it can", () => {
    const many = Array.from({ length: 45 }, (_, i): ChatEntry => ({ role: "user", content: String(i), fresh: true }));
    const stored = JSON.parse(historyText(many));
    expect(stored).toHaveLength(40);
    expect(stored[0]).toEqual({ role: "user", content: "5" });
    expect(readHistory(historyText(entries)).map((e) => e.fresh)).toEqual([false, false, false, false]);
    expect(readHistory("{roto")).toEqual([]);
    expect(readHistory('{"a":1}')).toEqual([]);
    expect(readHistory('[{"role":"x","content":"a"},{"role":"user","content":"b","files":["/f",3]}]')).toEqual([
      { role: "user", content: "b", files: ["/f"], fresh: false },
    ]);
  });
});

describe("quick contexts", () => {
  it("describes the computer and the newest copied text", () => {
    const stats = { batteryPercent: null, charging: false, memTotal: 8 * 2 ** 30, memUsed: 3 * 2 ** 30, cpu: 12.6 };
    const drive = {
      letter: "/",
      label: "",
      filesystem: "ext4",
      kind: "fixed" as const,
      total: 100 * 2 ** 30,
      free: 40 * 2 ** 30,
    };
    expect(pcContext(stats, [drive, { ...drive, letter: "/home" }])).toBe(
      "Datos de mi PC (leídos localmente): CPU 13%, RAM 3.0 GB de 8.0 GB, batería sin batería. " +
        "Discos: / 40.0 GB libres de 100 GB; /home 40.0 GB libres de 100 GB.",
    );
    expect(pcContext({ ...stats, cpu: null, batteryPercent: 80 }, [])).toMatch(/CPU \?%.*batería 80\. Discos: \.$/);
    const item = (kind: "image" | "text", text: string) => ({
      id: 1,
      kind,
      text,
      thumb: "",
      pinned: false,
      created: 0,
    });
    expect(clipContext([item("image", ""), item("text", "y".repeat(9000))])).toBe(
      'Texto de mi portapapeles:\n"""\n' + "y".repeat(8000) + '\n"""',
    );
  });
});

describe("format guide", () => {
  it("has 21 lines under its heading", () => {
    const guide = formatGuide();
    expect(guide.startsWith("## Formato de respuesta (el chat lo representa con componentes)\n")).toBe(true);
    expect(guide.trimEnd().split("\n")).toHaveLength(21);
  });

  it.each(fenceExamples().map((e) => [e.keyword, e] as const))(
    "the %s example parses to its block with valid JSON",
    (keyword, e) => {
      const line = formatGuide()
        .split("\n")
        .find((l) => l.includes("```" + keyword + " "))!;
      const example = line.slice(line.indexOf("```"));
      const blocks = parseRichText(example);
      expect(blocks).toHaveLength(1);
      expect(blocks[0].type).toBe(FENCE_KINDS[keyword]);
      expect(JSON.parse(blocks[0].content)).toEqual(e.json);
    },
  );
});
