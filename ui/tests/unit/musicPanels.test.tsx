import { act, createElement, type ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { loadInHost, settle } from "../support/page";
import { advance, useTestRoot } from "../support/reactRoot";
import { currentLineIndex, glowColor, livePosition, remainingText } from "../../src/panels/music/nowPlaying";
import { formatDuration } from "../../src/panels/format";
import type { MediaState } from "../../src/ipc";

const page = useTestRoot({ freshPage: true });

const media = (over: Partial<MediaState> = {}): MediaState => ({
  available: true,
  source: "mpv",
  isVenno: false,
  title: "Tono",
  artist: "Prueba",
  album: "",
  durationMs: 200_000,
  positionMs: 10_000,
  positionUpdatedAt: 1_000_000,
  playing: true,
  canNext: true,
  canPrev: true,
  canSeek: true,
  cover: "",
  positionApprox: false,
  ...over,
});

describe("live position", () => {
  it.each([
    ["advances while playing", media(), 1_004_000, 14_000],
    ["holds while paused", media({ playing: false }), 1_004_000, 10_000],
    ["holds without an update time", media({ positionUpdatedAt: 0 }), 1_004_000, 10_000],
    ["never passes the duration", media({ durationMs: 12_000 }), 1_004_000, 12_000],
    ["runs on without a duration", media({ durationMs: 0 }), 1_004_000, 14_000],
  ])("%s", (_name, state, now, expected) => {
    expect(livePosition(state, now)).toBe(expected);
  });
});

describe("panel helpers", () => {
  it("takes a line a quarter second before its time", () => {
    const lines = [{ t: 0 }, { t: 10.0 }, { t: 20 }];
    expect(currentLineIndex(lines, 9_749)).toBe(0);
    expect(currentLineIndex(lines, 9_750)).toBe(1);
    expect(currentLineIndex([{ t: 5 }], 0)).toBe(-1);
  });

  it("brightens a dark main colour for the glow", () => {
    expect(glowColor("#202020")).toBe("rgb(175,175,175)");
    expect(glowColor("#ff0000")).toBe("rgb(255,0,0)");
    expect(glowColor("#000000")).toBe("rgb(0,0,0)");
  });

  it('shows "--:--" without a duration', () => {
    expect(remainingText(0, 5_000, formatDuration)).toBe("--:--");
    expect(remainingText(65_000, 5_000, formatDuration)).toBe("-1:00");
  });
});

async function mountPanels() {
  const { fake } = await loadInHost();
  fake.handlers.lyrics_get = () => ({
    synced: [{ t: 1, text: "Uno" }],
    plain: "",
    instrumental: false,
    source: "LRCLIB",
  });
  fake.handlers.cover_palette = () => ["#202020", "#404040", "#101010"];
  const store = await import("../../src/store");
  const { mediaState } = await import("../../src/island/mediaStore");
  const music = await import("../../src/panels/music/MusicPanel");
  const lyrics = await import("../../src/panels/music/LyricsPanel");
  const wrap = (child: ReactNode) => createElement(store.SettingsProvider, null, child);
  const props = { onClose() {}, open() {} };
  return {
    fake,
    mediaState,
    renderMusic: () => act(async () => page.root().render(wrap(createElement(music.default, props)))),
    renderLyrics: () => act(async () => page.root().render(wrap(createElement(lyrics.default, props)))),
    clear: () => act(async () => page.root().render(null)),
  };
}

describe("music panel", () => {
  it("ticks the elapsed time every 250 ms without an event, up to the duration", async () => {
    const p = await mountPanels();
    const now = Date.now();
    p.mediaState.set(media({ positionMs: 0, positionUpdatedAt: now, durationMs: 1_200 }));
    await p.renderMusic();
    await act(async () => settle());
    const elapsed = () => page.container().querySelector(".mp-time span")!.textContent;
    expect(elapsed()).toBe("0:00");
    await advance(1_000);
    expect(elapsed()).toBe("0:01");
    await advance(10_000);
    expect(page.container().querySelector(".mp-time span:last-child")!.textContent).toBe("-0:00");
  });

  it("asks for lyrics once per track; the lyrics panel asks every time", async () => {
    const p = await mountPanels();
    p.mediaState.set(media({ title: "Cache", artist: "Once" }));
    await p.renderMusic();
    await act(async () => settle());
    await p.clear();
    await p.renderMusic();
    await act(async () => settle());
    expect(p.fake.callsOf("lyrics_get")).toHaveLength(1);

    await p.clear();
    await p.renderLyrics();
    await act(async () => settle());
    await p.clear();
    await p.renderLyrics();
    await act(async () => settle());
    expect(p.fake.callsOf("lyrics_get")).toHaveLength(3);
    expect(page.container().textContent).toContain("Letra: LRCLIB");
  });

  it("tints the card from the cover's palette", async () => {
    const p = await mountPanels();
    p.mediaState.set(media({ cover: "data:image/png;base64,AAAA" }));
    await p.renderMusic();
    await act(async () => settle());
    const card = page.container().querySelector<HTMLElement>("[data-testid=music-card]")!;
    expect(card.style.getPropertyValue("--np")).toBe("rgb(175,175,175)");
    expect(p.fake.callsOf("cover_palette")[0].args).toEqual({ url: "data:image/png;base64,AAAA" });
  });

  it("draws only covers the page may load; the palette reads every one as given", async () => {
    const cases: [string, boolean][] = [
      ["data:image/png;base64,AAAA", true],
      ["https://example.org/c.jpg", true],
      ["http://example.org/c.jpg", false],
      ["/home/ana/Música/portada.jpg", false],
    ];
    const p = await mountPanels();
    await p.renderMusic();
    for (const [cover, drawn] of cases) {
      await act(async () => p.mediaState.set(media({ cover })));
      await act(async () => settle());
      const img = page.container().querySelector(".mp-cover-small, .mp-cover");
      expect(img?.getAttribute("src") ?? null, cover).toBe(drawn ? cover : null);
      expect(page.container().querySelector(".mp-cover-empty") !== null, cover).toBe(!drawn);
      expect(p.fake.callsOf("cover_palette").at(-1)?.args, cover).toEqual({ url: cover });
    }
  });

  it("shows the player's start error in the panel when nothing plays", async () => {
    const p = await mountPanels();
    p.fake.fail.venno_music_open = "No se encontró Venno Music instalado";
    p.mediaState.set(media({ available: false, title: "" }));
    await p.renderMusic();
    await act(async () => page.container().querySelector<HTMLButtonElement>(".mp-open")!.click());
    await act(async () => settle());
    expect(page.container().querySelector("[role=alert]")!.textContent).toBe("No se encontró Venno Music instalado");
  });
});
