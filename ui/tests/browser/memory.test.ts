// The notes panel in Chromium with the fake host: a vault of 30 notes drawn
// with animations off, a note selected on the canvas, the delete question and
// the new-memory form.
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { argsOf, emit, openPage, type OpenedPage } from "../support/browser";
import { builtPageSuite } from "../support/suite";

const suite = builtPageSuite();
let opened: OpenedPage | null = null;

afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  expect(errors).toEqual([]);
});

const ROOT = "/home/ana/.local/share/es.venno.island/Vault";

// 30 notes: ten memories linked in a ring, ten diary days, ten others that
// each name a missing note.
const VAULT = `
  const notes = [];
  for (let i = 0; i < 10; i++) notes.push({ id: "Memoria IA/Recuerdo " + i + ".md", title: "Recuerdo " + i,
    folder: "Memoria IA", links: ["Recuerdo " + ((i + 1) % 10)], tags: ["memoria"], size: 10, mtime: i, excerpt: "" });
  for (let i = 0; i < 10; i++) notes.push({ id: "Diario/2026-01-0" + i + ".md", title: "2026-01-0" + i,
    folder: "Diario", links: [], tags: [], size: 10, mtime: i, excerpt: "" });
  for (let i = 0; i < 10; i++) notes.push({ id: "Otra " + i + ".md", title: "Otra " + i,
    folder: "", links: ["Falta"], tags: [], size: 10, mtime: i, excerpt: "" });
  const texts = { "Memoria IA/Recuerdo 3.md": "---\\ntipo: recuerdo\\n---\\n# Recuerdo 3\\n\\nEl **café** sin azúcar." };
  Object.assign(window.__fake.handlers, {
    vault_default: () => ${JSON.stringify(ROOT)},
    vault_init: () => 0,
    memory_scan: () => JSON.parse(JSON.stringify(notes)),
    memory_read: ({ id }) => {
      if (id in texts) return texts[id];
      throw "No such file or directory (os error 2)";
    },
    memory_delete: ({ id }) => {
      notes.splice(notes.findIndex((n) => n.id === id), 1);
      return null;
    },
  });
`;

async function open(): Promise<Page> {
  opened = await openPage(suite.browser, suite.server.origin + "/", {
    host: { settings: { ai: { enabled: false }, animations: { level: "off" } } },
    init: VAULT,
  });
  await opened.page.locator(".island").waitFor({ state: "attached" });
  await emit(opened.page, "island://open-panel", "memory");
  const canvas = opened.page.locator(".mem-canvas");
  await canvas.waitFor();
  // Zoomed out a little, so every node is well inside the canvas.
  const box = (await canvas.boundingBox())!;
  await opened.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await opened.page.mouse.wheel(0, 300);
  return opened.page;
}

async function clickNote(page: Page, id: string): Promise<void> {
  // Animations off still lets the graph settle; a settled node holds still.
  await expect.poll(() => page.evaluate(() => (window as any).__VENNO_TEST__.memory?.settled())).toBe(true);
  const at = await page.evaluate((n) => (window as any).__VENNO_TEST__.memory.nodeAt(n), id);
  expect(at).not.toBeNull();
  await page.mouse.click(at.x, at.y);
}

describe("notes panel", () => {
  it("draws the vault and shows a selected note's text without its front matter", async () => {
    const page = await open();
    await expect.poll(() => page.locator(".mem-count").innerText()).toBe("30 neuronas · 20 sinapsis");
    expect(await page.locator(".mem-legend").innerText()).toContain("Memoria IA · 10");
    expect(await page.getByTitle("Abrir la carpeta del vault").innerText()).toBe(ROOT);
    expect(await argsOf(page, "vault_init")).toEqual([{ root: ROOT }]);

    await clickNote(page, "Memoria IA/Recuerdo 3.md");
    const sheet = page.getByRole("dialog", { name: "Recuerdo 3" });
    await sheet.getByText("sin azúcar").waitFor();
    expect(await sheet.locator("strong").innerText()).toBe("café");
    expect(await sheet.innerText()).not.toContain("tipo: recuerdo");
    expect(await argsOf(page, "memory_read")).toEqual([{ root: ROOT, id: "Memoria IA/Recuerdo 3.md" }]);
  });

  it("asks before deleting, then scans again", async () => {
    const page = await open();
    await expect.poll(() => page.locator(".mem-count").innerText()).toBe("30 neuronas · 20 sinapsis");
    await clickNote(page, "Memoria IA/Recuerdo 3.md");
    const sheet = page.getByRole("dialog", { name: "Recuerdo 3" });
    await sheet.getByRole("button", { name: "Borrar (va a .trash del vault)" }).click();
    const question = page.getByRole("alertdialog", {
      name: "¿Borrar «Recuerdo 3»? Se mueve a la papelera del vault (.trash).",
    });
    await question.getByRole("button", { name: "No" }).click();
    expect(await argsOf(page, "memory_delete")).toEqual([]);

    await sheet.getByRole("button", { name: "Borrar (va a .trash del vault)" }).click();
    await question.getByRole("button", { name: "Sí" }).click();
    await expect.poll(() => page.locator(".mem-count").innerText()).toBe("29 neuronas · 19 sinapsis");
    expect(await argsOf(page, "memory_delete")).toEqual([{ root: ROOT, id: "Memoria IA/Recuerdo 3.md" }]);
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("wants a title before saving a new memory", async () => {
    const page = await open();
    await page.getByRole("button", { name: "Nuevo recuerdo" }).click();
    const sheet = page.getByRole("dialog", { name: "Nuevo recuerdo" });
    await sheet.getByRole("button", { name: "Guardar" }).click();
    await sheet.getByText("Ponle un título").waitFor();
    expect(await argsOf(page, "memory_write")).toEqual([]);

    await sheet.getByLabel("Título del recuerdo").fill("Idea: viaje");
    await sheet.getByText("Se guardará en Memoria IA/Idea viaje.md").waitFor();
  });
});
