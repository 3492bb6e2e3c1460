import { act, createElement } from "react";
import { describe, expect, it } from "vitest";
import type { FakeHost, FakeHostOptions } from "../../support/fakeHost";
import { loadInHost, loadOutsideHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";

const page = useTestRoot({ freshPage: true });

async function mountPanel(options: FakeHostOptions & { outside?: boolean; handlers?: FakeHost["handlers"] } = {}) {
  let fake: FakeHost | undefined;
  if (options.outside) await loadOutsideHost();
  else {
    fake = (await loadInHost(options)).fake;
    Object.assign(fake.handlers, {
      secret_has: () => false,
      "plugin:autostart|is_enabled": () => false,
      foreground_current: () => ({ exe: "code.exe", name: "Code", fullscreen: false, profile: null }),
      app_process_stats: () => ({ workingSet: 1048576, privateBytes: 0 }),
      ...(options.handlers ?? {}),
    });
  }
  const store = await import("../../../src/store");
  const { default: SettingsPanel } = await import("../../../src/panels/settings/SettingsPanel");
  const root = page.root();
  await act(async () => {
    root.render(
      createElement(store.SettingsProvider, null, createElement(SettingsPanel, { onClose: () => {}, open: () => {} })),
    );
  });
  await act(async () => settle());
  return { fake };
}

const q = <T extends Element = HTMLElement>(sel: string) => page.container().querySelector<T>(sel);
const buttons = () => [...page.container().querySelectorAll("button")];
const button = (text: string) => buttons().find((b) => b.textContent?.trim() === text)!;
const rowHint = (label: string) =>
  [...page.container().querySelectorAll(".set-row")]
    .find((r) => r.querySelector(".set-row-label")?.textContent === label)
    ?.querySelector(".set-row-hint")?.textContent;

async function click(el: Element) {
  await act(async () => {
    (el as HTMLElement).click();
    await settle();
  });
}

async function section(label: string) {
  await click([...page.container().querySelectorAll(".set-nav-btn")].find((b) => b.textContent === label)!);
}

/** Chooses the provider whose option text begins with `name` (the popup lives on the page body). */
async function chooseProvider(name: string) {
  await click(q('[aria-label="Proveedor"]')!);
  await click([...document.body.querySelectorAll(".set-pick-opt")].find((o) => o.textContent?.startsWith(name))!);
}

describe("settings panel", () => {
  it("reads autostart as unavailable outside the shell", async () => {
    await mountPanel({ outside: true });
    await section("Rendimiento e inicio");
    expect(page.container().textContent).toContain("No disponible en desarrollo");
  });

  it("says the music comes through MPRIS", async () => {
    await mountPanel({ handlers: { media_sessions: () => [] } });
    await section("Música");
    expect(rowHint("Fuente principal")).toBe("Venno Music, vía MPRIS, los controles multimedia de Linux");
  });

  it("moves hover icons with their neighbours, never past the first line (ids without a panel are skipped)", async () => {
    const { fake } = await mountPanel({
      settings: { hover: { icons: ["search", "no-such-panel", "notifications", "settings", "shelf"] } },
    });
    await section("Iconos (hover)");
    const up = (id: string) =>
      q(`.set-hover-line[data-id="${id}"]`)!.querySelector<HTMLButtonElement>('[aria-label="Subir"]')!;
    const down = (id: string) =>
      q(`.set-hover-line[data-id="${id}"]`)!.querySelector<HTMLButtonElement>('[aria-label="Bajar"]')!;
    expect(up("search").disabled).toBe(true);
    expect(down("shelf").disabled).toBe(true);
    await click(down("notifications"));
    await advance(200);
    const ids = [...page.container().querySelectorAll(".set-hover-line")].map((l) => l.getAttribute("data-id"));
    expect(ids).toEqual(["search", "settings", "notifications", "shelf"]);
    const written = fake!.callsOf("settings_set").at(-1)!.args.value as { hover: { icons: string[] } };
    expect(written.hover.icons).toEqual(["search", "no-such-panel", "settings", "notifications", "shelf"]);
  });
});

describe("assistant section", () => {
  it("saves a pasted key without it ever appearing in the field", async () => {
    const { fake } = await mountPanel({ settings: { ai: { provider: "groq" } } });
    fake!.handlers.secret_set = () => null;
    await section("Venno AI");
    const field = q<HTMLInputElement>('input[aria-label="API key"]')!;
    expect(field.placeholder).toBe("Pegar clave");
    expect(rowHint("API key")).toBe("No configurada");

    const paste = new Event("paste", { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
    paste.clipboardData = { getData: () => "  gsk_secret_123  " };
    await act(async () => {
      field.dispatchEvent(paste);
      await settle();
    });
    expect(paste.defaultPrevented).toBe(true);
    expect(fake!.callsOf("secret_set").map((c) => c.args)).toEqual([{ name: "ai.groq", value: "gsk_secret_123" }]);
    expect(field.value).toBe("");
    expect(rowHint("API key")).toBe("✓ Clave guardada y cifrada");
    expect(q<HTMLInputElement>('input[aria-label="API key"]')!.placeholder).toBe("•••••••• guardada");
    expect(page.container().innerHTML).not.toContain("gsk_secret_123");
  });

  it("shows the core's text when the key cannot be stored, and saves nothing blank", async () => {
    const { fake } = await mountPanel({
      settings: { ai: { provider: "groq" } },
      fail: { secret_set: "Almacén no disponible" },
    });
    await section("Venno AI");
    const field = q<HTMLInputElement>('input[aria-label="API key"]')!;
    await act(async () => {
      field.value = "   ";
      field.form!.requestSubmit();
      await settle();
    });
    expect(fake!.callsOf("secret_set")).toHaveLength(0);
    await act(async () => {
      field.value = "k";
      field.form!.requestSubmit();
      await settle();
    });
    expect(rowHint("API key")).toBe("Almacén no disponible");
  });

  it("switching provider clears the model and the loaded list; ollama has no key row, openai no probe", async () => {
    const { fake } = await mountPanel({
      settings: { ai: { provider: "groq", model: "m1" } },
      handlers: { ai_models: () => ["m1", "m2"] },
    });
    await section("Venno AI");
    await click(button("Cargar modelos"));
    expect(page.container().textContent).toContain("2 modelos de chat disponibles: elige uno en el campo Modelo");

    await chooseProvider("Cerebras");
    expect(page.container().textContent).not.toContain("modelos de chat disponibles");
    await advance(200);
    const written = fake!.callsOf("settings_set").at(-1)!.args.value as { ai: { provider: string; model: string } };
    expect(written.ai).toMatchObject({ provider: "cerebras", model: "" });
    expect(q('input[aria-label="API key"]')).not.toBeNull();
    expect(button("Comprobar")).toBeDefined();

    await chooseProvider("Ollama");
    expect(q('input[aria-label="API key"]')).toBeNull();
    expect(button("Comprobar")).toBeUndefined();

    await chooseProvider("Compatible con OpenAI");
    expect(q('input[aria-label="API key"]')).not.toBeNull();
    expect(button("Comprobar")).toBeUndefined();
  });

  it("probing before loading loads the list first, then orders it by speed", async () => {
    const all = ["a", "b", "c-embed", "d", "e", "llama-guard", "f", "g", "h", "rerank"];
    const { fake } = await mountPanel({
      settings: { ai: { provider: "groq" } },
      handlers: {
        ai_models: () => all,
        ai_probe_models: (args) =>
          (args.models as string[]).map((model, i) => ({ model, ok: model !== "a", ms: 1000 * (8 - i), error: null })),
      },
    });
    await section("Venno AI");
    await click(button("Comprobar"));
    expect(fake!.callsOf("ai_models")).toHaveLength(1);
    expect(fake!.callsOf("ai_probe_models")[0].args.models).toEqual(["a", "b", "d", "e", "f", "g", "h"]);
    expect(page.container().textContent).toContain("6 de 7 funcionan con tu cuenta. Más rápido: h (2.0 s).");
  });

  it("names the core's default vault while the vault setting is empty", async () => {
    const { fake } = await mountPanel({
      settings: { ai: { provider: "groq" } },
      handlers: { vault_default: () => "/home/ana/.local/share/venno-island/Vault" },
    });
    await section("Venno AI");
    expect(rowHint("Carpeta del vault")).toBe("Vacío = /home/ana/.local/share/venno-island/Vault");
    const field = q<HTMLInputElement>('input[aria-label="Carpeta del vault"]')!;
    expect(field.placeholder).toBe("/home/ana/.local/share/venno-island/Vault");
    expect(fake!.callsOf("vault_default")).toHaveLength(1);
  });

  it("with no provider shows only the assistant and avatar rows", async () => {
    await mountPanel({ settings: { ai: { provider: "none" } } });
    await section("Venno AI");
    const labels = [...page.container().querySelectorAll(".set-row-label")].map((l) => l.textContent);
    expect(labels).toEqual([
      "Activar Venno AI",
      "Color (tono)",
      "Tamaño en la isla · 26px",
      "Seguir el ratón con la mirada",
      "Dormir tras 5 min sin actividad",
      "Proveedor",
    ]);
    expect(page.container().querySelectorAll(".set-avatar")).toHaveLength(10);
  });
});
