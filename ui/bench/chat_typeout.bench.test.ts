// Frame pacing of the chat panel in Chromium while a 12,000-character reply
// with code, a table and a chart types out, against the same page idle in the
// same run: the 95th-percentile interval between animation frames of each.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "vitest";
import { launchChromium, openPage } from "../tests/support/browser";
import { serveDist } from "../tests/support/staticServer";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const RUNS = Number(process.env.VENNO_BENCH_RUNS ?? 5);

/** A long reply: prose and lists around one table, one chart and one code block. */
function reply(chars: number): string {
  const prose = [
    "El **rendimiento** del trimestre mejora gracias a la *caché*, a `índices` bien elegidos y a menos viajes de red; ver [el informe](https://venno.es/informe).\n\n",
    "- Primero, revisa los datos de cada tienda.\n- Después, compara con el año anterior.\n  - Y anota las diferencias que pasen del 5 %.\n\n",
    "> [!TIP] Guarda este informe en tu memoria para compararlo el mes que viene.\n\n",
  ];
  const blocks = [
    "## Ventas por mes\n\n| Mes | Ventas | Cambio |\n|---|--:|--:|\n| Enero | 1.200 | +4% |\n| Febrero | 1.380 | +15% |\n| Marzo | 1.510 | +9% |\n\n",
    '```chart {"type":"line","title":"Ventas","labels":["Ene","Feb","Mar"],"datasets":[{"label":"2026","data":[1200,1380,1510]}]}```\n\n',
    "```ts\n" +
      Array.from(
        { length: 30 },
        (_, i) => `export const tienda${i} = (ventas: number[]): number => ventas.reduce((a, b) => a + b, ${i});`,
      ).join("\n") +
      "\n```\n\n",
  ];
  // Prose, with the table, the chart and the code a quarter, half and three quarters of the way in.
  let text = "## Informe de ventas\n\n";
  for (let i = 0; text.length < chars; i++) {
    if (blocks.length && text.length >= (chars * (4 - blocks.length)) / 4) text += blocks.shift();
    text += prose[i % prose.length];
  }
  return text;
}

const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

test("chat_typeout", async () => {
  const out = mkdtempSync(join(tmpdir(), "venno-typeout-"));
  execFileSync("npx", ["vite", "build", "-c", "tests/browser/fixtures/vite.config.ts"], {
    cwd: ui,
    stdio: "inherit",
    env: { ...process.env, NODE_ENV: "production", VENNO_FIXTURE_OUT: out, VENNO_FIXTURE_PAGE: "chat.html" },
  });
  const server = await serveDist(out);
  const browser = await launchChromium();
  const text = reply(12_000);
  const idle: number[] = [];
  const busy: number[] = [];
  try {
    for (let run = 0; run < RUNS; run++) {
      const { context, page } = await openPage(browser, `${server.origin}/chat.html`, {
        host: { kv: {}, settings: { ai: { provider: "groq", keepHistory: false } } },
      });
      await page.evaluate((reply) => {
        const w = window as any;
        w.__fake.handlers.vault_default = () => "/v";
        w.__fake.handlers.memory_scan = () => [];
        w.__fake.handlers.ai_chat = () => ({ text: reply, model: "m", provider: "groq" });
        // Every frame interval while `w.__recording` holds.
        w.__frames = [];
        let last = 0;
        const tick = (t: number) => {
          if (w.__recording && last) w.__frames.push(t - last);
          last = t;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }, text);
      await page.locator(".chat-input").waitFor();
      // The panel at rest: past its first moments (libraries it warms up, the avatar's entrance).
      await page.waitForTimeout(2000);
      // Idle: the panel as it rests, for about as long as a reply types out.
      await page.evaluate(() => ((window as any).__recording = true));
      await page.waitForTimeout(3500);
      idle.push(
        ...(await page.evaluate(() => (((window as any).__recording = false), (window as any).__frames.splice(0)))),
      );
      // Typing out: from the reply's arrival until it is shown whole.
      await page.locator(".chat-input").fill("Hazme el informe");
      await page.locator(".chat-input").press("Enter");
      await page.locator(".chat-typing").waitFor();
      await page.evaluate(() => ((window as any).__recording = true));
      await page.locator(".chat-typing").waitFor({ state: "detached", timeout: 120_000 });
      busy.push(
        ...(await page.evaluate(() => (((window as any).__recording = false), (window as any).__frames.splice(0)))),
      );
      await context.close();
    }
  } finally {
    await browser.close();
    await server.close();
    rmSync(out, { recursive: true, force: true });
  }
  const a = p95(busy);
  const b = p95(idle);
  console.log(
    `chat_typeout: p95 frame interval typing out ${a.toFixed(1)} ms, idle ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)} (goal ≤ 1.2)`,
  );
});
