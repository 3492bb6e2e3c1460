// The compressor and recorder panels against a fake core.
import { act } from "react";
import { describe, expect, it } from "vitest";
import { button, click, flush, mountPanel, type } from "../everyday/mount";
import { advance, useTestRoot } from "../../support/reactRoot";
import { changeText } from "../../../src/panels/compressor/logic";
import { addPaths } from "../../../src/paths";
import { recOptions, shownElapsed } from "../../../src/panels/recorder/logic";

const page = useTestRoot({ freshPage: true });

const cardTexts = () => [...page.container().querySelectorAll(".comp-result")].map((c) => c.textContent ?? "");

describe("compressor rules", () => {
  it("shows the change against the original", () => {
    expect(changeText(10_000_000, 12_000_000)).toBe("+20%");
    expect(changeText(10_000_000, 5_000_000)).toBe("−50%");
    expect(changeText(100, 100)).toBe("−0%");
    expect(changeText(0, 5)).toBe("");
  });

  it("adds paths once each", () => {
    expect(addPaths(["/a", "/b"], ["/b", "/c", "/c"])).toEqual(["/a", "/b", "/c"]);
  });
});

describe("compressor panel", () => {
  const load = () => import("../../../src/panels/compressor/CompressorPanel");

  it("starts with the queued files, takes drops once each, and optimises one by one", async () => {
    const shelf = await import("../../../src/panels/shelf/shelfStore");
    shelf.transferQueue.paths = ["/d/a.png", "/d/b.png"];
    const { fake } = await mountPanel(
      page.root(),
      load,
      {},
      {
        ffmpeg_available: () => true,
        compress_media: (args) => {
          const path = (args.request as { path: string }).path;
          if (path.endsWith("b.png")) throw "FFmpeg no pudo convertir a png";
          return { path: path.replace(".png", "_venno.png"), original: 1000, result: 400 };
        },
      },
    );
    expect(shelf.transferQueue.paths).toEqual([]);
    const { panelDropHandlers } = await import("../../../src/island/shellStores");
    await act(async () => panelDropHandlers.get("compressor")!(["/d/b.png", "/d/c.png"]));
    await flush();
    expect(page.container().textContent).toContain("3 elemento(s)");

    await click(button(page.container(), "B · Optimizar imagen/vídeo"));
    await click(button(page.container(), "Optimizar"));
    await flush();
    expect(fake.callsOf("compress_media").map((c) => (c.args.request as { path: string }).path)).toEqual([
      "/d/a.png",
      "/d/b.png",
      "/d/c.png",
    ]);
    expect(fake.callsOf("compress_media")[0].args.request).toEqual({
      path: "/d/a.png",
      profile: "discord",
      quality: 80,
      maxSize: 0,
      format: "",
    });
    const cards = cardTexts();
    expect(cards).toHaveLength(3);
    expect(cards[0]).toContain("a_venno.png");
    expect(cards[0]).toContain("−60%");
    expect(cards[1]).toBe("b.pngFFmpeg no pudo convertir a png");
    expect(cards[2]).toContain("c_venno.png");
  });

  it("sends the ZIP level and shows one error card when the job fails", async () => {
    const shelf = await import("../../../src/panels/shelf/shelfStore");
    shelf.transferQueue.paths = ["/d/x"];
    const { fake } = await mountPanel(
      page.root(),
      load,
      {},
      {
        compress_zip: () => {
          throw "Sin archivos";
        },
      },
    );
    await click(button(page.container(), "Crear ZIP"));
    expect(fake.callsOf("compress_zip")[0].args).toEqual({ paths: ["/d/x"], level: 6 });
    expect(cardTexts()).toEqual(["ErrorSin archivos"]);
  });

  it("optimises the files left in the list with the options chosen", async () => {
    const { transferQueue } = await import("../../../src/panels/shelf/shelfStore");
    transferQueue.paths = ["/d/a.png", "/d/b.png"];
    const shrink = (args: Record<string, unknown>) => ({ ...(args.request as object), original: 2, result: 1 });
    const { fake } = await mountPanel(page.root(), load, {}, { compress_media: shrink });
    const c = page.container();
    await click(button(c, "B · Optimizar imagen/vídeo"));
    await click(c.querySelector(".comp-profile:nth-child(2)"));
    await type(c.querySelector('input[aria-label="Calidad"]'), "55");
    for (const [i, value] of [
      [0, "1080"],
      [1, "webp"],
    ] as const) {
      const select = c.querySelectorAll<HTMLSelectElement>(".comp-selects select")[i];
      await act(async () => {
        select.value = value;
        select.dispatchEvent(new Event("change", { bubbles: true }));
      });
    }
    await click(c.querySelectorAll('.comp-path button[aria-label="Quitar"]')[0]);
    await click(button(c, "Optimizar"));
    expect(fake.callsOf("compress_media").map((call) => call.args.request)).toEqual([
      { path: "/d/b.png", profile: "web", quality: 55, maxSize: 1080, format: "webp" },
    ]);
  });
});

describe("recorder panel", () => {
  const load = () => import("../../../src/panels/recorder/RecorderPanel");

  it("runs the time on from the core's record while recording, and stands while paused", () => {
    const rec = { status: "recording" as const, elapsedMs: 61_000, output: "", encoder: "libx264" };
    expect(shownElapsed(rec, 1000, 3500)).toBe(63_500);
    expect(shownElapsed({ ...rec, status: "paused" }, 1000, 3500)).toBe(61_000);
    const options = recOptions({
      target: "region",
      windowTitle: "",
      region: [1, 2, 1281.7, 721],
      fps: 30,
      quality: "medium",
      format: "mp4",
      outDir: "",
      mic: "",
    });
    expect(options).toEqual({
      target: "region",
      windowTitle: "",
      region: [1, 2, 1281, 721],
      fps: 30,
      quality: "medium",
      format: "mp4",
    });
  });

  it("opens on a running recording with its layout and time", async () => {
    await mountPanel(
      page.root(),
      load,
      {},
      {
        ffmpeg_available: () => true,
        recorder_state: () => ({ status: "recording", elapsedMs: 65_000, output: "", encoder: "libx264" }),
        recorder_mics: () => [],
      },
    );
    expect(page.container().querySelector(".recp-status")?.textContent).toBe("Grabando · libx264");
    expect(page.container().querySelector(".recp-time")?.textContent).toBe("1:05");
    await advance(2000);
    expect(page.container().querySelector(".recp-time")?.textContent).toBe("1:07");
  });

  it("with no window to choose, starting answers the core's text", async () => {
    const { fake } = await mountPanel(
      page.root(),
      load,
      {},
      {
        ffmpeg_available: () => true,
        recorder_state: () => ({ status: "idle", elapsedMs: 0, output: "", encoder: "" }),
        recorder_mics: () => ["Micrófono USB"],
        recorder_windows: () => [],
        recorder_start: (args) => {
          if ((args.options as { windowTitle: string }).windowTitle === "") throw "Elige una ventana";
          return null;
        },
      },
    );
    await click(button(page.container(), "Ventana"));
    await click(button(page.container(), "Empezar a grabar"));
    expect(fake.callsOf("recorder_start")[0].args.options).toEqual({
      target: "window",
      windowTitle: "",
      region: [0, 0, 1280, 720],
      fps: 30,
      quality: "medium",
      format: "mp4",
    });
    expect(page.container().querySelector(".recp-error")?.textContent).toBe("Elige una ventana");
    expect(page.container().textContent).toContain("🎤 Micrófono USB");
  });

  it.each([
    ["/home/ana/Videos/Venno Recorder", "Videos/Venno Recorder"],
    ["/home/ana/Vídeos/Venno Recorder", "Vídeos/Venno Recorder"],
  ])(
    "names the default folder %s as the core says, with '/', and says which audio it records",
    async (folder, shown) => {
      const idle = () => ({ status: "idle", elapsedMs: 0, output: "", encoder: "" });
      await mountPanel(
        page.root(),
        load,
        {},
        {
          ffmpeg_available: () => true,
          recorder_state: idle,
          recorder_mics: () => [],
          recorder_windows: () => [],
          recorder_folder: () => folder,
        },
      );
      const c = page.container();
      expect(c.querySelector(".recp-folder-name")?.textContent).toBe(shown);
      expect(c.textContent?.replace(/\s+/g, " ")).toContain(
        "Audio del sistema: no disponible (la grabadora solo toma micrófonos de PulseAudio, no el monitor de la salida).",
      );
    },
  );

  it("sends the first listed window with the region and microphone as chosen", async () => {
    const idle = () => ({ status: "idle", elapsedMs: 0, output: "", encoder: "" });
    const handlers = {
      ffmpeg_available: () => true,
      recorder_state: idle,
      recorder_start: idle,
      recorder_mics: () => ["Micrófono USB"],
      recorder_windows: () => ["Editor", "Terminal"],
    };
    const { fake } = await mountPanel(page.root(), load, {}, handlers);
    const c = page.container();
    await click(button(c, "Ventana"));
    expect(c.querySelector<HTMLSelectElement>("select.recp-wide")?.value).toBe("Editor");
    await click(button(c, "Región"));
    const field = (label: string) =>
      [...c.querySelectorAll(".recp-region-field")].find((l) => l.textContent === label)?.querySelector("input");
    await type(field("Ancho") ?? null, "1920");
    await type(field("Alto") ?? null, "");
    const mic = c.querySelector<HTMLSelectElement>('select[aria-label="Micrófono"]')!;
    await act(async () => {
      mic.value = "Micrófono USB";
      mic.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click(button(c, "Empezar a grabar"));
    const untouched = { fps: 30, quality: "medium", format: "mp4" };
    expect(fake.callsOf("recorder_start")[0].args.options).toEqual({
      ...untouched,
      target: "region",
      windowTitle: "Editor",
      region: [0, 0, 1920, 0],
      mic: "Micrófono USB",
    });
  });

  it("shows the finished file after a stop", async () => {
    await mountPanel(
      page.root(),
      load,
      {},
      {
        ffmpeg_available: () => true,
        recorder_state: () => ({ status: "paused", elapsedMs: 3000, output: "", encoder: "libx264" }),
        recorder_mics: () => [],
        recorder_stop: () => ({
          status: "idle",
          elapsedMs: 3000,
          output: "/home/ana/Videos/Venno Recorder/Grabación 2026-03-03 09.05.07.mp4",
          encoder: "libx264",
        }),
      },
    );
    expect(page.container().querySelector(".recp-status")?.textContent).toBe("En pausa · libx264");
    await click(button(page.container(), "Detener"));
    expect(page.container().querySelector(".recp-last")?.textContent).toBe("✓ Grabación 2026-03-03 09.05.07.mp4");
  });

  it("tells of the recordings a killed run left, as the start finds them, until dismissed", async () => {
    const video = "/home/ana/Videos/Venno Recorder/Grabación 2026-03-03 09.05.07.mp4";
    let held = { saved: [video], lost: 0 };
    const { fake } = await mountPanel(
      page.root(),
      load,
      {},
      {
        ffmpeg_available: () => true,
        recorder_state: () => ({ status: "idle", elapsedMs: 0, output: "", encoder: "" }),
        recorder_mics: () => [],
        recorder_recovered: () => held,
        recorder_recovered_dismiss: () => {
          held = { saved: [], lost: 0 };
          return null;
        },
      },
    );
    const notice = () => page.container().querySelector(".recp-recovered")?.textContent ?? null;
    expect(notice()).toBe("Grabación interrumpida recuperada: Grabación 2026-03-03 09.05.07.mp4");
    await act(async () => {
      fake.emit("recorder://recovered", { saved: [video], lost: 2 });
    });
    expect(notice()).toBe(
      "Grabación interrumpida recuperada: Grabación 2026-03-03 09.05.07.mp4" +
        "2 grabaciones interrumpidas no se pudieron recuperar.",
    );
    await click(button(page.container(), "Mostrar en carpeta"));
    expect(fake.callsOf("file_reveal").map((c) => c.args)).toEqual([{ path: video }]);
    await click(button(page.container(), "Cerrar aviso"));
    expect(notice()).toBeNull();
    expect(fake.callsOf("recorder_recovered_dismiss")).toHaveLength(1);
  });

  it.each([
    ["idle", "Empezar a grabar"],
    ["recording", "Pausar"],
  ] as const)(
    "after a failed stop asks the core again and shows its %s layout with the error",
    async (after, shown) => {
      let status: string = "recording";
      const { fake } = await mountPanel(
        page.root(),
        load,
        {},
        {
          ffmpeg_available: () => true,
          recorder_state: () => ({ status, elapsedMs: 3000, output: "", encoder: "libx264" }),
          recorder_mics: () => [],
          recorder_stop: () => {
            status = after;
            throw "FFmpeg no terminó a tiempo";
          },
        },
      );
      await click(button(page.container(), "Detener"));
      await flush();
      expect(fake.callsOf("recorder_state")).toHaveLength(2);
      expect(button(page.container(), shown)).toBeDefined();
      expect(page.container().querySelector(".recp-error")?.textContent).toBe("FFmpeg no terminó a tiempo");
    },
  );
});
