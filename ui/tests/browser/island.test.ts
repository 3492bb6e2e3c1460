// The island shell in Chromium with the fake host: sizes per state, the hit
// rectangle the core receives, the hover bar, the context menu and drops.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { WAIT_MS, answerFiles, argsOf, emit, openPage, type OpenedPage } from "../support/browser";
import { builtPageSuite } from "../support/suite";

const suite = builtPageSuite();
let opened: OpenedPage | null = null;

afterEach(async () => {
  const errors = opened?.errors ?? [];
  await opened?.context.close();
  opened = null;
  expect(errors).toEqual([]);
});

// Every rectangle the core receives is stamped with the display frame it was sent in.
const RECORD_FRAMES = `
  window.__rects = [];
  window.__frameTime = -1;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => { window.__frameTime = t; return cb(t); });
  window.__fake.handlers.island_set_hit_rect = (a) => { window.__rects.push({ ...a.rect, frame: window.__frameTime }); return null; };
`;

interface SentRect {
  x: number;
  y: number;
  w: number;
  h: number;
  frame: number;
}

async function open(settings: Record<string, unknown>, storage?: Record<string, string>): Promise<Page> {
  opened = await openPage(suite.browser, suite.server.origin + "/", {
    host: { kv: {}, settings },
    storage,
    init: RECORD_FRAMES,
  });
  await opened.page.locator(".island").waitFor({ state: "attached" });
  return opened.page;
}

const quiet = (extra: Record<string, unknown> = {}) => ({
  ai: { enabled: false },
  hover: { icons: ["search", "notifications"] },
  ...extra,
});

/** The pointer leaves the island and the core reports it. */
async function leave(page: Page) {
  await page.mouse.move(20, 600);
  await emit(page, "island://hover", false);
}

function state(page: Page): Promise<string | null> {
  return page.locator(".island").getAttribute("data-state");
}

function reaches(page: Page, name: string) {
  return page.waitForFunction((n) => document.querySelector(".island")?.getAttribute("data-state") === n, name);
}

/** Waits until the island rests at the given size and the core's last rectangle is its box. */
async function settled(page: Page, w: number, h: number): Promise<{ sent: SentRect; box: DOMRect }> {
  await page.waitForFunction(
    ([w, h]) => {
      const last = (window as any).__rects.at(-1);
      const r = document.querySelector(".island")!.getBoundingClientRect();
      const near = (a: number, b: number) => Math.abs(a - b) < 0.01;
      return (
        last &&
        near(r.width, w) &&
        near(r.height, h) &&
        near(last.x, r.x) &&
        near(last.y, r.y) &&
        near(last.w, r.width) &&
        near(last.h, r.height)
      );
    },
    [w, h],
    { timeout: WAIT_MS },
  );
  return page.evaluate(() => ({
    sent: (window as any).__rects.at(-1),
    box: document.querySelector(".island")!.getBoundingClientRect().toJSON(),
  }));
}

async function shot(page: Page, name: string) {
  const dir = process.env.VENNO_ARTIFACTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  // Contents fade in after the box has its size; picture them once they are
  // there. The picture is a record, not a check: content still fading after
  // the wait is pictured as it stands and named in the log.
  const faded = () =>
    [...document.querySelectorAll(".island-content, .panel-item, .ctx-menu")].every(
      (e) => getComputedStyle(e).opacity === "1",
    );
  const shown = await page.waitForFunction(faded, undefined, { timeout: 30_000 }).then(
    () => true,
    () => false,
  );
  if (!shown) {
    const fading = await page.evaluate(() =>
      [...document.querySelectorAll(".island-content, .panel-item, .ctx-menu")]
        .map((e) => `${e.className} ${getComputedStyle(e).opacity}`)
        .join("; "),
    );
    console.warn(`picture "${name}" taken while fading: ${fading}`);
  }
  await page.screenshot({ path: join(dir, `ui-island-${name}.png`), omitBackground: true });
}

// The island's left edge for a width, centred in the 900 px window on whole
// device pixels (the page's ratio here is 1).
const centred = (w: number) => Math.round(450 - w / 2);

describe("hit rectangle", () => {
  it.each([
    // preset, idle, hover, notifications panel
    ["m", [126, 34], [126, 80], [450, 400]],
    ["l", [141, 38], [141, 90], [504, 448]],
  ] as const)(
    "follows the island at preset %s in idle, hover and panel, one per frame",
    async (preset, idle, hover, panel) => {
      // One icon in the row, so the hovered width is the pill's own.
      const page = await open(quiet({ size: { preset }, hover: { icons: ["search"] } }));

      let r = await settled(page, idle[0], idle[1]);
      expect(await state(page)).toBe("idle");
      expect(r.sent).toMatchObject({ x: centred(idle[0]), y: 6, w: idle[0], h: idle[1] });
      await shot(page, `idle-${preset}`);

      await emit(page, "island://hover", true);
      await reaches(page, "hover");
      r = await settled(page, hover[0], hover[1]);
      expect(r.sent).toMatchObject({ x: centred(hover[0]), y: 6 });
      await shot(page, `hover-${preset}`);

      const before = (await page.evaluate(() => (window as any).__rects.length)) as number;
      await emit(page, "island://open-panel", "notifications");
      await page.getByText("Sin notificaciones").waitFor();
      r = await settled(page, panel[0], panel[1]);
      expect(r.sent).toMatchObject({ x: centred(panel[0]), y: 6 });
      await shot(page, `panel-${preset}`);

      const rects = (await page.evaluate(() => (window as any).__rects)) as SentRect[];
      // The size spring was followed frame by frame, never more than once a frame.
      expect(rects.length - before).toBeGreaterThanOrEqual(3);
      const frames = rects.map((x) => x.frame);
      expect(new Set(frames).size).toBe(frames.length);
      expect(frames.every((f) => f >= 0)).toBe(true);

      // The panel takes keyboard focus only when it needs it, and outside clicks are watched.
      expect((await argsOf(page, "island_watch_outside")).at(-1)).toEqual({ enabled: true, takesDrops: false });
      expect((await argsOf(page, "island_set_focusable")).at(-1)).toEqual({ focusable: false });

      await emit(page, "island://outside-click");
      await page.waitForFunction(() => document.querySelector(".island")?.getAttribute("data-state") !== "panel");
      expect((await argsOf(page, "island_watch_outside")).at(-1)).toEqual({ enabled: false, takesDrops: false });
    },
  );

  it("jumps between sizes without animation when animations are off", async () => {
    const page = await open(quiet({ animations: { level: "off" } }));
    await settled(page, 126, 34);
    const before = (await page.evaluate(() => (window as any).__rects.length)) as number;
    await emit(page, "island://open-panel", "notifications");
    await settled(page, 450, 400);
    const sizes = ((await page.evaluate(() => (window as any).__rects)) as SentRect[])
      .slice(before)
      .map((r) => [r.w, r.h]);
    expect(sizes.every(([w, h]) => (w === 126 && h === 34) || (w === 450 && h === 400))).toBe(true);
    expect(await page.evaluate(() => document.documentElement.className)).toBe("theme-black anim-off");
  });

  it.each([
    [{ anchorX: 24, align: "left", marginTop: 20, scale: 1 }, 24, 20],
    [{ anchorX: 876, align: "right", marginTop: 6, scale: 1.5 }, 876 - 126, 6],
    [{ anchorX: 300, align: "center", marginTop: 0, scale: 1 }, 300 - 63, 0],
    [{ anchorX: 0, align: "center", marginTop: 6, scale: 1 }, 450 - 63, 6],
  ] as const)("places the island by the core's layout %j", async (layout, x, y) => {
    const page = await open(quiet());
    await settled(page, 126, 34);
    await emit(page, "island://layout", layout);
    await page.waitForFunction(
      ([x, y]) => {
        const last = (window as any).__rects.at(-1);
        return last.x === x && last.y === y;
      },
      [x, y],
    );
    const r = await settled(page, 126, 34);
    expect([r.sent.x, r.sent.y]).toEqual([x, y]);
  });

  it("draws the notch shape flush with the top edge, with the drop ring while files hover it", async () => {
    const page = await open(quiet({ shape: "notch" }));
    const r = await settled(page, 126, 34);
    expect(r.sent.y).toBe(0);
    await shot(page, "idle-notch");
    const ring = () => page.locator(".island").evaluate((e) => getComputedStyle(e, "::after").boxShadow);
    expect(await ring()).toBe("none");
    await emit(page, "island://drop", { kind: "enter", paths: ["/home/ana/a.txt"], x: 300, y: 20 });
    await settled(page, 560, 128);
    // The accent ring, 1.5 px inside the edge.
    expect(await ring()).toMatch(/ 0px 0px 0px 1\.5px inset$/);
    await shot(page, "drop-notch");
  });

  it("takes in the open context menu", async () => {
    const page = await open(quiet());
    await settled(page, 126, 34);
    await page.locator(".island").click({ button: "right", position: { x: 100, y: 20 } });
    const menu = page.getByRole("menu");
    await menu.waitFor();
    await page.waitForFunction(() => {
      const m = document.querySelector(".ctx-menu")!.getBoundingClientRect();
      const i = document.querySelector(".island")!.getBoundingClientRect();
      const last = (window as any).__rects.at(-1);
      const near = (a: number, b: number) => Math.abs(a - b) < 0.01;
      return (
        near(last.x, Math.min(m.x, i.x)) &&
        near(last.y, Math.min(m.y, i.y)) &&
        near(last.x + last.w, Math.max(m.right, i.right)) &&
        near(last.y + last.h, Math.max(m.bottom, i.bottom))
      );
    });
    expect(await page.getByRole("menuitem").allInnerTexts()).toEqual([
      "Buscar apps",
      "Venno AI",
      "Bandeja",
      "Ajustes",
      "Colocar arrastrando",
      "Modo gamer",
      "Modo bajo consumo",
      "Ocultar la isla",
      "Salir de Venno Island",
    ]);
    await shot(page, "context-menu");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await leave(page);
    await settled(page, 126, 34);
  });
});

describe("pill states", () => {
  it("sizes the recording, held, now-playing and gamer pills", async () => {
    const page = await open(quiet());
    const media = { available: true, title: "Clair de lune", artist: "Debussy", playing: true, cover: "" };
    await emit(page, "media://state", media);
    await settled(page, 330, 34);
    expect(await state(page)).toBe("compact");
    await shot(page, "compact");

    await emit(page, "island://foreground", {
      exe: "game",
      name: "Game",
      fullscreen: true,
      exclusive: false,
      visible: true,
      profile: null,
      gamer: true,
    });
    await settled(page, 120, 34);
    expect(await state(page)).toBe("gamer");
    await shot(page, "gamer");

    await emit(page, "recorder://state", { status: "recording", elapsedMs: 5000, output: "", encoder: "libx264" });
    await settled(page, 250, 34);
    expect(await state(page)).toBe("rec");
    await shot(page, "rec");
    await emit(page, "recorder://state", { status: "idle", elapsedMs: 0, output: "/v.mp4", encoder: "" });

    await emit(page, "island://drop", { kind: "enter", paths: ["/home/ana/a.txt"], x: 100, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths: ["/home/ana/a.txt"], x: 100, y: 20 });
    await settled(page, 320, 40);
    expect(await state(page)).toBe("held");
    await shot(page, "held");
  });
});

describe("opening panels", () => {
  it("opens a panel from the hover bar, titled in the chosen language", async () => {
    const page = await open(quiet({ language: "en" }));
    await emit(page, "island://hover", true);
    const button = page.locator('[data-panel="notifications"]');
    await button.hover();
    await expect.poll(() => page.locator(".hover-tip").innerText()).toBe("Notifications");
    await button.click();
    await page.getByText("Notifications", { exact: true }).waitFor();
    expect(await state(page)).toBe("panel");
    // The rest of the panel stays Spanish.
    await page.getByText("Sin notificaciones").waitFor();
  });

  it("reaches the extra panels through the more button", async () => {
    const page = await open({ ai: { enabled: false } });
    await emit(page, "island://hover", true);
    const more = page.getByRole("button", { name: "Más" });
    // The panels that exist grow in number; the grid holds every one the row does not.
    const title = await more.getAttribute("title");
    const main = await page.locator(".hover-row .hover-btn").count();
    const shown = Number(/^Más \((\d+)\)$/.exec(title ?? "")?.[1]);
    expect(shown).toBeGreaterThan(0);
    await more.click();
    expect(await page.locator(".hover-grid .hover-btn").count()).toBe(shown);
    // As wide as the idle pill or the row with its more button; 40-px grid rows, as many columns as fit.
    const w = Math.max(126, main * 40 + 28 + 22);
    const cols = Math.floor((w - 20) / 40);
    await settled(page, w, 34 + 46 + Math.ceil(shown / cols) * 40 + 8);
    await shot(page, "hover-more");
    await page.locator('[data-panel="notifications"]').click();
    await page.getByText("Notificaciones", { exact: true }).waitFor();
  });

  it("ignores unknown ids and closes with Escape", async () => {
    const page = await open(quiet());
    await emit(page, "island://open-panel", "no-such-panel");
    await emit(page, "island://open-panel", "notifications");
    await page.getByText("Sin notificaciones").waitFor();
    await emit(page, "island://open-panel", "settings");
    expect(await state(page)).toBe("panel");
    await page.keyboard.press("Escape");
    // Closed with the hover hold: the icons stay at hand.
    await reaches(page, "hover");
  });

  it("opens the panel of a clicked activity and dismisses it", async () => {
    const page = await open(quiet());
    await page.evaluate(() => {
      const { notify, activityQueue } = (window as any).__VENNO_TEST__.island;
      notify({ app: "Tareas", title: "Recordatorio", body: "Llamar a Marta", priority: 2 });
      // A busy machine can take longer than the notice's own nine seconds to
      // get from here to the click: it stays until clicked.
      activityQueue.push({ ...activityQueue.current(), ttl: 0 });
    });
    await settled(page, 390, 70);
    expect(await state(page)).toBe("activity");
    await shot(page, "activity-notification");
    await page.locator(".island").click();
    // The leaving activity may still show its line while the panel comes in.
    await page.locator(".notif-body", { hasText: "Llamar a Marta" }).waitFor();
    expect(await state(page)).toBe("panel");
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.activityQueue.current())).toBeNull();
  });

  it("shows the program's own menu items acting on the settings", async () => {
    const page = await open(quiet());
    await page.locator(".island").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Modo gamer" }).click();
    await leave(page);
    await reaches(page, "gamer");
    await page.locator(".island").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Ocultar la isla" }).click();
    await expect.poll(async () => (await argsOf(page, "island_hide")).length).toBe(1);
  });
});

describe("notifications panel", () => {
  it("groups the history by app, mutes an app, toggles do-not-disturb and clears", async () => {
    const page = await open(quiet());
    await page.evaluate(() => {
      const { notify } = (window as any).__VENNO_TEST__.island;
      notify({ app: "Monitor", title: "web", body: "web está caído", priority: 2 });
      notify({ app: "Venno Transfer", title: "Archivo recibido", body: "foto.jpg", priority: 1 });
      notify({ app: "Monitor", title: "api", body: "api vuelve a estar en línea", priority: 1 });
    });
    await emit(page, "island://open-panel", "notifications");
    await page.getByText("foto.jpg").waitFor();
    const groups = await page.locator(".notif-group-head > span").allInnerTexts();
    expect(groups).toEqual(["Monitor", "Venno Transfer"]);
    expect(await page.locator(".notif-title").allInnerTexts()).toEqual(["api", "web", "Archivo recibido"]);
    await shot(page, "panel-notifications");

    await page
      .locator(".notif-group")
      .filter({ hasText: "Venno Transfer" })
      .getByRole("button", { name: "Silenciar app" })
      .click();
    await page.getByRole("button", { name: "No molestar" }).click();
    const setting = () =>
      page.evaluate(() => (window as any).__VENNO_TEST__.settings.getSnapshot().settings.notifications);
    await expect.poll(setting).toMatchObject({ dnd: true, muted: ["Venno Transfer"] });
    await page.getByRole("button", { name: "Activar" }).waitFor();

    await page
      .locator(".notif-card")
      .filter({ hasText: "web está caído" })
      .getByRole("button", { name: "Eliminar" })
      .click();
    await expect.poll(() => page.locator(".notif-title").allInnerTexts()).toEqual(["api", "Archivo recibido"]);
    await page.getByRole("button", { name: "Borrar todo" }).click();
    await page.getByText("Sin notificaciones").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("venno.notifications"))).toBe("[]");
  });
});

describe("drag to place", () => {
  it("moves the island and writes the new centre as a custom position", async () => {
    const page = await open(quiet());
    await page.locator(".island").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Colocar arrastrando" }).click();
    await leave(page);
    await page.getByText("Arrastra y suelta").waitFor();
    await settled(page, 220, 34);
    await shot(page, "placing");
    await page.mouse.move(450, 20);
    await page.mouse.down();
    await page.mouse.move(500, 22, { steps: 4 });
    await page.mouse.move(550, 22, { steps: 4 });
    await page.mouse.up();
    // The centre moved 100 px right of the window's middle; the position counts from the screen's left edge.
    const origin = await page.evaluate(() => window.screenX - ((screen as any).availLeft ?? 0));
    const position = await page.evaluate(() => (window as any).__VENNO_TEST__.settings.getSnapshot().settings.position);
    expect(position).toMatchObject({ anchor: "custom", customX: origin + 550 });
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.placingMode.get())).toBe(false);
    await expect
      .poll(async () => ((await argsOf(page, "settings_set")).at(-1)?.value as any)?.position?.customX)
      .toBe(origin + 550);
  });
});

describe("dropped files", () => {
  const paths = ["/home/ana/informe.pdf", "/home/ana/foto.png"];

  it("holds files dropped on the left half", async () => {
    const page = await open(quiet());
    await emit(page, "island://drop", { kind: "enter", paths, x: 300, y: 20 });
    await settled(page, 560, 128);
    expect(await page.locator(".drop-half.active").getAttribute("data-side")).toBe("shelf");
    await shot(page, "drop-left");
    await emit(page, "island://drop", { kind: "over", paths: [], x: 700, y: 20 });
    await page.locator('.drop-half.active[data-side="ai"]').waitFor();
    await shot(page, "drop-right");
    await emit(page, "island://drop", { kind: "over", paths: [], x: 449, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths, x: 449, y: 20 });
    await reaches(page, "held");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("venno.shelf")))!)).toEqual(paths);
    const until = Number(await page.evaluate(() => localStorage.getItem("venno.shelf.until")));
    expect(until - Date.now()).toBeGreaterThan(9 * 60_000);
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.pendingAiFiles.get())).toEqual([]);
  });

  it("hands files dropped on the right half to the chat", async () => {
    const page = await open(quiet());
    await emit(page, "island://drop", { kind: "enter", paths, x: 451, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths, x: 451, y: 20 });
    // The chat opens and takes them as attachments.
    await reaches(page, "panel");
    await expect.poll(() => page.locator(".chat-chip-name").allTextContents()).toEqual(["informe.pdf", "foto.png"]);
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.pendingAiFiles.get())).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBeNull();
  });

  it("changes nothing for a drop without paths and returns to the open panel after a leave", async () => {
    const page = await open(quiet());
    await emit(page, "island://drop", { kind: "enter", paths: [], x: 100, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths: [], x: 100, y: 20 });
    await reaches(page, "idle");
    expect(await page.evaluate(() => localStorage.getItem("venno.shelf"))).toBeNull();

    await emit(page, "island://open-panel", "notifications");
    await page.getByText("Sin notificaciones").waitFor();
    await emit(page, "island://drop", { kind: "enter", paths, x: 100, y: 20 });
    await reaches(page, "drop");
    await emit(page, "island://drop", { kind: "leave", paths: [], x: 0, y: 0 });
    await reaches(page, "panel");
  });
});

describe("pill views in the island", () => {
  const track = { available: true, title: "Clair de lune", artist: "Debussy", playing: true, cover: "" };
  const gamerOn = {
    exe: "game",
    name: "Game",
    fullscreen: true,
    exclusive: false,
    visible: true,
    profile: null,
    gamer: true,
  };

  it("shows the clock and avatar at rest, the playing track, and an avatar that reacts to a drag", async () => {
    const page = await open(quiet({ ai: { enabled: true }, idle: { content: "clock", clock24h: true } }));
    // Idle with the avatar and the clock: 126 + 30 + 34.
    await settled(page, 190, 34);
    expect(await page.locator(".island .idle-clock").textContent()).toMatch(/^\d\d:\d\d$/);
    const avatar = page.locator(".island .idle-row svg[data-avatar-style]");
    expect(await avatar.getAttribute("data-expression")).toBe("idle");
    await shot(page, "idle-clock-avatar");

    await emit(page, "media://state", track);
    await settled(page, 330, 34);
    const row = page.locator(".island .np-row");
    expect(await row.locator(".np-title").textContent()).toBe("Clair de lune");
    expect(await row.locator(".np-artist").textContent()).toBe("Debussy");
    expect(await row.locator(".eq").getAttribute("data-playing")).toBe("true");
    expect(await row.locator("svg[data-avatar-style]").count()).toBe(1);
    await shot(page, "compact-avatar");

    // A drag over the island surprises the avatar the pill draws.
    await emit(page, "island://drop", { kind: "enter", paths: ["/home/ana/a.txt"], x: 700, y: 20 });
    await reaches(page, "drop");
    await emit(page, "island://drop", { kind: "leave", paths: [], x: 0, y: 0 });
    await expect.poll(() => row.locator("svg[data-avatar-style]").getAttribute("data-expression")).toBe("surprised");
  });

  it("shows the running recording and stops it from its button", async () => {
    // Without hover the pointer resting on the stop button cannot change what the island shows.
    const page = await open(quiet({ hover: { icons: ["search", "notifications"], enabled: false } }));
    await emit(page, "recorder://state", { status: "paused", elapsedMs: 65_000, output: "", encoder: "libx264" });
    await settled(page, 250, 34);
    const pill = page.locator(".island .rec-pill");
    expect(await pill.locator(".rec-label").textContent()).toBe("Grabación en pausa");
    expect(await pill.locator(".rec-time").textContent()).toBe("1:05");
    await emit(page, "recorder://state", { status: "recording", elapsedMs: 65_000, output: "", encoder: "libx264" });
    await expect.poll(() => pill.locator(".rec-label").textContent()).toBe("Grabando");
    await shot(page, "rec-running");
    await pill.getByTitle("Detener").click();
    await expect.poll(async () => (await argsOf(page, "recorder_stop")).length).toBe(1);
    // The stop button's click stays out of the pill's own routing.
    expect(await state(page)).toBe("rec");
  });

  it("holds files dropped on the left half and lists them in the shelf panel", async () => {
    const page = await open(quiet());
    await answerFiles(page);
    const paths = ["/home/ana/informe.pdf", "/home/ana/foto.png"];
    await emit(page, "island://drop", { kind: "enter", paths, x: 300, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths, x: 300, y: 20 });
    await settled(page, 320, 40);
    const held = page.locator(".island .held-pill");
    await expect.poll(() => held.locator(".held-name").textContent()).toBe("informe.pdf +1");
    expect(await held.locator(".held-time").textContent()).toBe("Arrástralo · 10 min");
    await shot(page, "held-files");

    // The context menu counts the held files and opens the shelf.
    await page.locator(".island").click({ button: "right", position: { x: 60, y: 20 } });
    await page.getByRole("menuitem", { name: "Bandeja (2)" }).click();
    await settled(page, 470, 330);
    await expect.poll(() => page.locator(".panel-title").textContent()).toBe("Bandeja · 2");
    expect(await page.locator(".shelf-tile .shelf-tile-name").allTextContents()).toEqual(["informe.pdf", "foto.png"]);
    await shot(page, "panel-shelf");

    // While the panel is open a drop joins the list in front, whatever the half.
    await emit(page, "island://drop", { kind: "enter", paths: ["/home/ana/c.txt"], x: 700, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths: ["/home/ana/c.txt"], x: 700, y: 20 });
    await expect
      .poll(() => page.locator(".shelf-tile .shelf-tile-name").allTextContents())
      .toEqual(["c.txt", "informe.pdf", "foto.png"]);
    expect(await state(page)).toBe("panel");
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.pendingAiFiles.get())).toEqual([]);

    await page.getByRole("button", { name: "Analizar con IA" }).click();
    await expect
      .poll(() => page.locator(".chat-chip-name").allTextContents())
      .toEqual(["c.txt", "informe.pdf", "foto.png"]);
    expect(await page.evaluate(() => (window as any).__VENNO_TEST__.island.pendingAiFiles.get())).toEqual([]);

    // Closed, the panel no longer takes drops: the left half holds anew.
    await page.getByRole("button", { name: "Cerrar" }).click();
    await leave(page);
    await reaches(page, "held");
    await emit(page, "island://drop", { kind: "enter", paths: ["/home/ana/d.txt"], x: 300, y: 20 });
    await emit(page, "island://drop", { kind: "drop", paths: ["/home/ana/d.txt"], x: 300, y: 20 });
    await expect.poll(() => page.evaluate(() => localStorage.getItem("venno.shelf"))).toBe('["/home/ana/d.txt"]');
  });

  it("draws the gamer bar from the statistics polled while gamer mode is on", async () => {
    const page = await open(quiet());
    await page.evaluate(() => {
      const fake = (window as any).__fake;
      fake.handlers.system_stats = () => ({
        batteryPercent: null,
        charging: false,
        memTotal: 8e9,
        memUsed: 2e9,
        cpu: 37.4,
      });
      fake.handlers.gamer_stats = () => ({ gpu: null, pingMs: 42 });
    });
    await settled(page, 126, 34);
    expect(await argsOf(page, "system_stats")).toEqual([]);

    await emit(page, "island://foreground", gamerOn);
    // Three pills: max(120, 3 × 66 + 16).
    await settled(page, 214, 34);
    expect(await state(page)).toBe("gamer");
    const bar = page.locator(".island .gamer-bar");
    expect(await bar.locator(".gamer-pill").evaluateAll((els) => els.map((e) => e.textContent))).toEqual([
      "42",
      "37%",
      "25%",
    ]);
    await shot(page, "gamer-pills");

    await emit(page, "island://foreground", { ...gamerOn, fullscreen: false, gamer: false });
    await settled(page, 126, 34);
    expect(await state(page)).toBe("idle");
  });
});

// A new figure moves its gauge in as few frames as its pixels need; the same figure again draws nothing.
describe("system panel gauges", () => {
  it("moves a gauge only when its figure changes, without a running transition", async () => {
    opened = await openPage(suite.browser, suite.server.origin + "/", {
      host: { kv: {}, settings: { ai: { enabled: false } } },
      init: `
        window.__cpu = 40;
        window.__fake.handlers.system_stats = () => ({ batteryPercent: null, charging: false, memTotal: 8e9, memUsed: 2e9, cpu: window.__cpu });
        window.__fake.handlers.app_process_stats = () => ({ workingSet: 1e8, privateBytes: 0 });
      `,
    });
    const page = opened.page;
    await page.locator(".island").waitFor({ state: "attached" });
    await emit(page, "island://open-panel", "system");
    const cpu = page.locator(".gauge-card").first();
    await expect.poll(() => cpu.locator(".status-value").textContent()).toBe("40%");
    const fill = cpu.locator(".bar-fill");
    await expect.poll(() => fill.evaluate((e: HTMLElement) => e.style.width)).toBe("40%");
    await fill.evaluate((e) => {
      (window as any).__widths = [];
      new MutationObserver(() => (window as any).__widths.push((e as HTMLElement).style.width)).observe(e, {
        attributes: true,
      });
    });
    const polls = () => page.evaluate(() => (window as any).__fake.callsOf("system_stats").length);

    // The same figure at the next poll: nothing is written.
    const before = await polls();
    await expect.poll(polls).toBeGreaterThan(before + 1);
    expect(await page.evaluate(() => (window as any).__widths)).toEqual([]);

    // One percent more is a pixel or two: one frame, no transition.
    await page.evaluate(() => ((window as any).__cpu = 41));
    await expect.poll(() => cpu.locator(".status-value").textContent()).toBe("41%");
    expect(await page.evaluate(() => (window as any).__widths)).toEqual(["41%"]);
    expect(await fill.evaluate((e) => e.getAnimations().length)).toBe(0);
    expect(await fill.evaluate((e) => getComputedStyle(e).transitionDuration)).toBe("0s");
  });
});
