// The pill views, the shelf and the avatar in Chromium, driven by the fake
// host's events on a page that mounts them on their own.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  answerFiles,
  argsOf,
  emit,
  launchChromium,
  openPage,
  type OpenedPage,
  type PageSetup,
} from "../support/browser";
import { decodePng, inkedPixels } from "../support/png";
import { serveDist, type StaticServer } from "../support/staticServer";
import { buildFixturePage } from "../support/suite";

let out: string;
let server: StaticServer;
let browser: Browser;
let opened: OpenedPage | null = null;

beforeAll(async () => {
  out = buildFixturePage("venno-pills-");
  server = await serveDist(out);
  browser = await launchChromium();
});

afterEach(async () => {
  if (opened) expect(opened.errors).toEqual([]);
  await opened?.context.close();
  opened = null;
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

async function open(setup: PageSetup = { host: { kv: {}, settings: {} } }, query = ""): Promise<Page> {
  opened = await openPage(browser, `${server.origin}/pills.html${query}`, setup);
  const page = opened.page;
  await page.locator(query ? "#avatar-grid" : "[data-view=idle] .idle-row").waitFor();
  return page;
}

const media = {
  available: true,
  source: "spotify",
  isVenno: false,
  title: "Canción del mar",
  artist: "Marea",
  album: "",
  durationMs: 200000,
  positionMs: 1000,
  positionUpdatedAt: 0,
  playing: true,
  canNext: true,
  canPrev: true,
  canSeek: true,
  cover: "",
  positionApprox: false,
};

describe("pill views", () => {
  it("shows the resting pill with its clock and avatar", async () => {
    const page = await open({ host: { kv: {}, settings: { idle: { content: "clock", clock24h: true } } } });
    await expect.poll(() => page.locator("[data-view=idle] .idle-clock").textContent()).toMatch(/^\d\d:\d\d$/);
    await expect
      .poll(() => page.locator("[data-view=idle] svg[data-avatar-style]").getAttribute("data-avatar-style"))
      .toBe("classic");
    await page.locator("[data-view=idle] .pill-avatar").click();
    expect(await page.evaluate(() => window.__opened)).toEqual(["ai"]);
  });

  it("adds the transfer badge and the camera and microphone dots from their events", async () => {
    const page = await open();
    const row = page.locator("[data-view=idle] .idle-row");
    expect(await row.locator(".pill-badge, .privacy-dots").count()).toBe(0);
    await emit(page, "transfer://state", { active: true });
    await emit(page, "privacy://state", {
      cameras: [],
      microphones: [],
      cameraInUseBy: ["Zoom"],
      micInUseBy: ["Zoom", "Discord"],
    });
    const badge = row.locator(".pill-badge");
    await expect.poll(() => badge.getAttribute("title")).toBe("Venno Transfer activo");
    expect(await row.locator(".privacy-dots").getAttribute("title")).toBe("Cámara: Zoom\nMicrófono: Zoom, Discord");
    expect(await row.locator(".privacy-dot").evaluateAll((els) => els.map((e) => e.className))).toEqual([
      "privacy-dot camera",
      "privacy-dot mic",
    ]);
    await badge.click();
    expect(await page.evaluate(() => window.__opened)).toEqual(["transfer"]);
  });

  it("shows the playing track from the media event and leaves when nothing is available", async () => {
    const page = await open();
    await emit(page, "media://state", media);
    const row = page.locator("[data-view=compact] .np-row");
    await expect.poll(() => row.locator(".np-title").textContent()).toBe("Canción del mar");
    expect(await row.locator(".np-artist").textContent()).toBe("Marea");
    expect(await row.locator(".eq").getAttribute("data-playing")).toBe("true");
    expect(await row.locator(".np-cover-empty svg").count()).toBe(1);
    await emit(page, "media://state", { ...media, available: false });
    await expect.poll(() => row.count()).toBe(0);
  });

  it("shows a paused recording's time and stops a running one", async () => {
    const page = await open();
    await emit(page, "recorder://state", { status: "paused", elapsedMs: 65_000, output: "", encoder: "x264" });
    const pill = page.locator("[data-view=rec] .rec-pill");
    await expect.poll(() => pill.locator(".rec-label").textContent()).toBe("Grabación en pausa");
    expect(await pill.locator(".rec-time").textContent()).toBe("1:05");
    expect(await pill.locator(".rec-dot.live").count()).toBe(0);

    await emit(page, "recorder://state", { status: "recording", elapsedMs: 65_000, output: "", encoder: "x264" });
    await expect.poll(() => pill.locator(".rec-label").textContent()).toBe("Grabando");
    const square = await pill.locator(".rec-square").boundingBox();
    expect([square?.width, square?.height]).toEqual([13, 13]);
    await pill.locator("button[title=Detener]").click();
    expect(await argsOf(page, "recorder_stop")).toHaveLength(1);
    await emit(page, "recorder://state", { status: "idle", elapsedMs: 0, output: "/v.mp4", encoder: "" });
    await expect.poll(() => pill.count()).toBe(0);
  });

  it.each([
    // level, playing, bar height in px (null: swinging)
    ["full", true, null],
    ["full", false, 14 * 0.3],
    ["reduced", true, 14 * 0.6],
    ["reduced", false, 14 * 0.6],
    ["off", true, 14 * 0.6],
    ["off", false, 14 * 0.6],
  ] as const)(
    "draws the equaliser at animations %s, playing %s, with bars of %s px",
    async (level, playing, height) => {
      const page = await open({ host: { kv: {}, settings: { animations: { level } } } });
      await emit(page, "media://state", { ...media, playing });
      const bars = page.locator("[data-view=compact] .eq-bar");
      await expect.poll(() => bars.count()).toBe(5);
      const drawn = await bars.evaluateAll((els) =>
        els.map((e) => ({ name: getComputedStyle(e).animationName, height: e.getBoundingClientRect().height })),
      );
      if (height === null) {
        expect(drawn.map((b) => b.name)).toEqual(Array(5).fill("eq-swing"));
      } else {
        expect(drawn.map((b) => b.name)).toEqual(Array(5).fill("none"));
        for (const b of drawn) expect(b.height).toBeCloseTo(height, 1);
      }
    },
  );

  it("polls the statistics while the foreground says gamer and draws their pills", async () => {
    const page = await open();
    await page.evaluate(() => {
      const fake = (window as any).__fake;
      fake.handlers.system_stats = () => ({
        batteryPercent: null,
        charging: false,
        memTotal: 8e9,
        memUsed: 2e9,
        cpu: 37.4,
      });
      fake.handlers.gamer_stats = () => ({ gpu: null, pingMs: 60 });
    });
    expect(await argsOf(page, "system_stats")).toHaveLength(0);
    await emit(page, "island://foreground", {
      exe: "game",
      name: "Game",
      fullscreen: true,
      exclusive: false,
      visible: true,
      profile: null,
      gamer: true,
    });
    const bar = page.locator("[data-view=gamer] .gamer-bar");
    await expect
      .poll(() => bar.locator(".gamer-pill").evaluateAll((els) => els.map((e) => e.getAttribute("data-pill"))))
      .toEqual(["ping", "cpu", "ram"]);
    const ping = bar.locator("[data-pill=ping]");
    expect(await ping.textContent()).toBe("60");
    expect(await ping.getAttribute("title")).toBe("Ping 60 ms");
    expect(await ping.evaluate((e) => getComputedStyle(e).getPropertyValue("--pill").trim())).toBe("#fbbf24");
    expect(await bar.locator("[data-pill=cpu]").textContent()).toBe("37%");
    expect(await bar.locator("[data-pill=ram]").textContent()).toBe("25%");
    expect(await argsOf(page, "gamer_stats")).not.toHaveLength(0);

    await emit(page, "island://foreground", {
      exe: "code",
      name: "Code",
      fullscreen: false,
      exclusive: false,
      visible: true,
      profile: null,
      gamer: false,
    });
    await expect.poll(() => bar.count()).toBe(0);
  });
});

// The avatar's expressions from now on, every change in order, starting with
// the current one. A mood lasts little more than a second, which a busy
// machine can spend between two polls, so the page notes each change itself;
// the old values the records carry keep a change even when two land in one
// callback.
async function watchExpressions(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const avatar = "[data-view=idle] svg[data-expression]";
    const seen: string[] = [];
    const note = (value: string | null | undefined) => {
      if (value && seen.at(-1) !== value) seen.push(value);
    };
    (window as any).__expressions = seen;
    note(document.querySelector(avatar)?.getAttribute("data-expression"));
    new MutationObserver((records) => {
      for (const r of records) if (r.type === "attributes" && (r.target as Element).matches(avatar)) note(r.oldValue);
      note(document.querySelector(avatar)?.getAttribute("data-expression"));
    }).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeOldValue: true,
      attributeFilter: ["data-expression"],
    });
  });
  return () => page.evaluate(() => (window as any).__expressions as string[]);
}

describe("dropping files", () => {
  it("splits the island in two halves and holds files dropped on the left", async () => {
    const page = await open();
    await answerFiles(page);
    const expressions = await watchExpressions(page);
    const paths = ["/home/ana/informe.pdf", "/home/ana/foto.png"];
    await emit(page, "island://drop", { kind: "enter", paths, x: 100, y: 40 });
    const view = page.locator("[data-view=drop] .drop-split");
    await expect.poll(() => view.locator("[data-side=shelf]").getAttribute("data-active")).toBe("true");
    expect(await view.locator("[data-side=shelf] .drop-sub").textContent()).toBe(
      "2 archivos · arrástralos o envíalos al iPhone luego",
    );

    await emit(page, "island://drop", { kind: "over", paths, x: 400, y: 40 });
    await expect.poll(() => view.locator("[data-side=ai]").getAttribute("data-active")).toBe("true");
    await emit(page, "island://drop", { kind: "over", paths, x: 90, y: 40 });
    await expect.poll(() => view.locator("[data-side=shelf]").getAttribute("data-active")).toBe("true");
    await emit(page, "island://drop", { kind: "drop", paths, x: 90, y: 40 });
    await expect.poll(() => view.count()).toBe(0);

    const held = page.locator("[data-view=held] .held-pill");
    await expect.poll(() => held.locator(".held-name").textContent()).toBe("informe.pdf +1");
    expect(await held.locator(".held-time").textContent()).toBe("Arrástralo · 10 min");
    expect(await held.locator(".held-count").textContent()).toBe("2");
    // Surprised by the files coming, happy once they are held, then back to
    // rest; the surprise may already have passed when the files land.
    const settled = (seen: string[]) => seen.includes("surprised") && seen.includes("happy") && seen.at(-1) === "idle";
    await expect.poll(async () => settled(await expressions())).toBe(true);
    expect((await expressions()).join(" ")).toMatch(/^idle surprised (idle )?happy idle$/);
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBe(JSON.stringify(paths));
  });

  it("hands files dropped on the right to the chat, and ignores a drop without paths", async () => {
    const page = await open();
    await emit(page, "island://drop", { kind: "enter", paths: ["/a.txt"], x: 400, y: 40 });
    await expect
      .poll(() => page.locator("[data-view=drop] [data-side=shelf] .drop-sub").textContent())
      .toBe("Arrástralo o envíalo al iPhone luego");
    await emit(page, "island://drop", { kind: "drop", paths: ["/a.txt"], x: 400, y: 40 });
    await expect.poll(() => page.evaluate(() => window.__opened)).toEqual(["ai"]);
    expect(await page.evaluate(() => window.__pendingAi)).toEqual(["/a.txt"]);
    await emit(page, "island://drop", { kind: "drop", paths: [], x: 90, y: 40 });
    expect(await page.locator("[data-view=held] .held-pill").count()).toBe(0);
    expect(await page.evaluate(() => window.__opened)).toEqual(["ai"]);
  });

  it("drags the held files out once the pointer has moved more than 4 px", async () => {
    const page = await open({
      host: { kv: {}, settings: {} },
      storage: {
        "venno.shelf": '["/home/ana/a.txt","/home/ana/b.txt"]',
        "venno.shelf.until": String(Date.now() + 5 * 60_000),
      },
    });
    await answerFiles(page);
    const thumb = page.locator("[data-view=held] .held-thumb");
    await thumb.waitFor();
    const box = (await thumb.boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x + 13, box.y + 10);
    expect(await argsOf(page, "shelf_drag_out")).toEqual([]);
    await page.mouse.move(box.x + 13, box.y + 14);
    await page.mouse.move(box.x + 30, box.y + 30);
    await page.mouse.up();
    expect(await argsOf(page, "shelf_drag_out")).toEqual([{ paths: ["/home/ana/a.txt", "/home/ana/b.txt"] }]);
    expect(await page.locator("[data-view=held] .held-time").textContent()).toBe("Arrástralo · 5 min");

    await page.locator("[data-view=held] button[title='Enviar al iPhone (Venno Transfer)']").click();
    expect(await page.evaluate(() => window.__opened)).toEqual(["transfer"]);
    await page.locator("[data-view=held] button[title='Quitar de la isla']").click();
    await expect.poll(() => page.locator("[data-view=held] .held-pill").count()).toBe(0);
    expect(
      await page.evaluate(() => [localStorage.getItem("venno.shelf"), localStorage.getItem("venno.shelf.until")]),
    ).toEqual(["[]", null]);
  });
});

describe("shelf panel", () => {
  async function openShelf(paths: string[], fail: Record<string, string> = {}) {
    const page = await open({
      host: { kv: {}, settings: {}, fail },
      storage: { "venno.shelf": JSON.stringify(paths), "venno.shelf.until": String(Date.now() + 10 * 60_000) },
    });
    await answerFiles(page);
    await emit(page, "island://open-panel", "shelf");
    await page.locator("[data-view=shelf]").waitFor();
    return page;
  }

  it("lists the files that still exist and lets go of the others", async () => {
    const page = await openShelf(["/home/ana/a.txt", "/home/ana/gone.txt", "/home/ana/b.txt"]);
    await expect.poll(() => page.locator("[data-view=shelf] .frame-title").textContent()).toBe("Bandeja · 2");
    expect(await page.locator(".shelf-tile .shelf-tile-name").allTextContents()).toEqual(["a.txt", "b.txt"]);
    expect(await page.locator(".shelf-tile .shelf-tile-size").first().textContent()).toBe("1.5 KB");
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem("venno.shelf")))
      .toBe('["/home/ana/a.txt","/home/ana/b.txt"]');
  });

  it("asks each thumbnail once, keeps empty answers, and asks again after a failure", async () => {
    // The held pill shows the first file before the fake's answers are in place: a plain one goes first.
    const page = await openShelf(["/home/ana/b.txt", "/home/ana/a.png", "/home/ana/broken.txt"]);
    const img = page.locator(".shelf-tile img.file-thumb");
    await expect.poll(() => img.count()).toBe(1);
    const asked = async (part: string) =>
      (await argsOf(page, "file_thumb")).filter((a: any) => a.path.includes(part)).map((a: any) => a.size);
    await expect.poll(() => asked("broken")).toHaveLength(1);
    expect(await asked("a.png")).toEqual([112]);
    expect(await asked("/b.txt")).toEqual([48]);
    expect(await page.locator(".shelf-tile .file-thumb-placeholder").count()).toBe(2);

    await emit(page, "island://open-panel", "music");
    await emit(page, "island://open-panel", "shelf");
    await expect.poll(() => asked("broken")).toHaveLength(2);
    expect(await img.count()).toBe(1);
    expect(await asked("a.png")).toEqual([112]);
    expect(await asked("/b.txt")).toEqual([48]);
  });

  it("starts a drag from a tile only past 5 px and shows why it failed", async () => {
    const page = await openShelf(["/home/ana/a.txt", "/home/ana/b.txt"], {
      shelf_drag_out: "Command shelf_drag_out not found",
    });
    const tile = page.locator(".shelf-tile[data-path='/home/ana/b.txt']");
    await tile.waitFor();
    const box = (await tile.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y + 4); // 5 px
    expect(await argsOf(page, "shelf_drag_out")).toEqual([]);
    await page.mouse.move(x + 6, y); // 6 px
    await page.mouse.up();
    expect(await argsOf(page, "shelf_drag_out")).toEqual([{ paths: ["/home/ana/b.txt"] }]);
    await expect.poll(() => page.locator(".shelf-status").textContent()).toBe("Command shelf_drag_out not found");
  });

  it("opens a file on double click and shows why it could not", async () => {
    const page = await openShelf(["/home/ana/a.txt"], { file_open: "No se pudo abrir el archivo" });
    const tile = page.locator(".shelf-tile[data-path='/home/ana/a.txt']");
    await tile.dblclick();
    expect(await argsOf(page, "file_open")).toEqual([{ path: "/home/ana/a.txt" }]);
    await expect.poll(() => page.locator(".shelf-status").textContent()).toBe("No se pudo abrir el archivo");
  });

  it("selects with Ctrl+click, hands the selection on, and reports a finished drag", async () => {
    const page = await openShelf(["/home/ana/a.txt", "/home/ana/b.txt"]);
    const tiles = page.locator(".shelf-tile");
    await expect.poll(() => tiles.count()).toBe(2);
    expect(await page.locator(".shelf-status").textContent()).toBe(
      "Arrastra cualquier archivo fuera de la isla: escritorio, carpetas, Discord, navegador…",
    );
    await tiles.nth(1).click({ modifiers: ["Control"] });
    expect(await page.locator(".shelf-status").textContent()).toBe("1 seleccionados");
    await page.getByRole("button", { name: "Analizar con IA" }).click();
    expect(await page.evaluate(() => window.__pendingAi)).toEqual(["/home/ana/b.txt"]);
    expect(await page.evaluate(() => window.__opened)).toEqual(["ai"]);

    await emit(page, "shelf://drag-end", true);
    await expect.poll(() => page.locator(".shelf-status").textContent()).toBe("Archivo soltado ✓");
    await emit(page, "shelf://drag-end", false);
    await expect.poll(() => page.locator(".shelf-status").textContent()).toBe("1 seleccionados");
  });

  it("adds files dropped while open in front and empties with its trash button", async () => {
    const page = await openShelf(["/home/ana/a.txt"]);
    await emit(page, "island://drop", { kind: "drop", paths: ["/home/ana/c.txt"], x: 100, y: 40 });
    await expect.poll(() => page.locator(".shelf-tile .shelf-tile-name").allTextContents()).toEqual(["c.txt", "a.txt"]);
    await page.locator("button[title='Vaciar bandeja']").click();
    await expect.poll(() => page.locator(".shelf-empty").count()).toBe(1);
    expect(
      await page.evaluate(() => [localStorage.getItem("venno.shelf"), localStorage.getItem("venno.shelf.until")]),
    ).toEqual(["[]", null]);
    expect(await page.locator("button[title='Vaciar bandeja']").count()).toBe(0);
  });
});

function averageColour(
  image: ReturnType<typeof decodePng>,
  c: { x: number; y: number; w: number; h: number },
  origin: { x: number; y: number },
): number[] {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = Math.floor(c.y - origin.y); y < c.y - origin.y + c.h; y++) {
    for (let x = Math.floor(c.x - origin.x); x < c.x - origin.x + c.w; x++) {
      const o = (y * image.width + x) * 4;
      for (let k = 0; k < 3; k++) sum[k] += image.data[o + k];
      n++;
    }
  }
  // Coarse steps, so that anti-aliasing noise does not make two looks differ.
  return sum.map((v) => Math.round(v / n / 4));
}

describe("avatar", () => {
  it("turns the pill avatar's eyes toward the cursor the core reports", async () => {
    const page = await open();
    const svg = page.locator("[data-view=idle] svg[data-avatar-style]");
    await svg.waitFor();
    const box = (await svg.boundingBox())!;
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    expect(await svg.getAttribute("data-look")).toBe("0,0");
    await emit(page, "island://cursor", [cx + 400, cy]);
    await expect.poll(() => svg.getAttribute("data-look")).toBe("1,0");
    await emit(page, "island://cursor", [cx - 160, cy + 90]);
    await expect.poll(() => svg.getAttribute("data-look")).toBe("-0.5,0.5");
    await emit(page, "island://cursor", [cx, cy]);
    await expect.poll(() => svg.getAttribute("data-look")).toBe("0,0");
  });

  it("draws every style in every expression (grid written as an artefact)", async () => {
    const page = await open(undefined, "?grid");
    const grid = page.locator("#avatar-grid");
    const png = await grid.screenshot();
    const artifacts = process.env.VENNO_ARTIFACTS;
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, "avatar-grid.png"), png);
    }
    const image = decodePng(png);
    const origin = (await grid.boundingBox())!;
    const cells = await page.locator("td[data-cell]").evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { cell: e.getAttribute("data-cell")!, x: r.x, y: r.y, w: r.width, h: r.height };
      }),
    );
    expect(cells).toHaveLength(100);
    const blank = cells.filter(
      (c) => inkedPixels(image, { x: c.x - origin.x, y: c.y - origin.y, w: c.w, h: c.h }, [22, 22, 26]) < 400,
    );
    expect(blank.map((c) => c.cell)).toEqual([]);
    // Each style looks like itself: the idle pictures' average colours all differ.
    const tints = new Set<string>();
    for (let r = 0; r < 10; r++) tints.add(averageColour(image, cells[r * 10], origin).join(","));
    expect(tints.size).toBe(10);
  });
});
