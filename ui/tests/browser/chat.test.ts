// The chat panel in Chromium under the program's page policy: a reply full of
// blocks types out and renders without a policy violation or a page error.
import { rmSync } from "node:fs";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { argsOf, launchChromium, openPage } from "../support/browser";
import { serveDist, type StaticServer } from "../support/staticServer";
import { buildFixturePage } from "../support/suite";

let out: string;
let server: StaticServer;
let browser: Browser;

const REPLY = [
  "## Resumen",
  "",
  "El **rendimiento** mejora:",
  "",
  "| Mes | Ventas |",
  "|---|--:|",
  "| Ene | 12 |",
  "| Feb | 19 |",
  "",
  '```chart {"type":"bar","labels":["Ene","Feb"],"datasets":[{"label":"Ventas","data":[12,19]}]}```',
  "",
  "```ts",
  "export const total = 12 + 19;",
  "```",
].join("\n");

beforeAll(async () => {
  out = buildFixturePage("venno-chat-", "chat.html");
  server = await serveDist(out);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

describe("chat panel in Chromium", () => {
  it("types a reply out and draws its table, chart and highlighted code", async () => {
    const { context, page, errors } = await openPage(browser, `${server.origin}/chat.html`, {
      host: { kv: {}, settings: { ai: { provider: "groq" } } },
    });
    try {
      await page.evaluate((reply) => {
        const fake = (window as any).__fake;
        fake.handlers.vault_default = () => "/v";
        fake.handlers.memory_scan = () => [];
        fake.handlers.ai_chat = () => ({ text: reply, model: "m", provider: "groq" });
      }, REPLY);
      await page.locator(".chat-input").fill("¿Cómo van las ventas?");
      await page.locator(".chat-input").press("Enter");
      await page.locator(".chat-typing").waitFor();
      await page.locator(".chat-typing").waitFor({ state: "detached" });
      const last = page.locator(".chat-msg.assistant.last");
      await expect.poll(() => last.locator("table").count()).toBeGreaterThan(0);
      await expect.poll(() => last.locator(".hljs-keyword").first().textContent()).toBe("export");
      await expect.poll(() => last.locator("svg.recharts-surface").count()).toBeGreaterThan(0);
      const [call] = await argsOf(page, "ai_chat");
      expect((call.request as { messages: unknown[] }).messages).toEqual([
        { role: "user", content: "¿Cómo van las ventas?" },
      ]);
      expect(await page.evaluate(() => (window as any).__violations)).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
