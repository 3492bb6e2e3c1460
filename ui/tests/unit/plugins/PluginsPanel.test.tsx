import { act, createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import type { MediaState, PluginManifest } from "../../../src/ipc/types";
import { loadInHost, settle } from "../../support/page";
import { advance, useTestRoot } from "../../support/reactRoot";

const manifest = (id: string, name: string, permissions: string[]): PluginManifest => ({
  id,
  name,
  version: "1.0.0",
  author: "Ana",
  description: "Hace cosas",
  permissions,
  entry: "index.html",
  icon: "",
  size: null,
});
const PLUGINS = [manifest("hola", "Hola", ["media.read", "storage"]), manifest("quieto", "Quieto", [])];

describe("plugins panel", () => {
  const page = useTestRoot({ freshPage: true });
  const $ = <T extends Element = HTMLElement>(s: string) => page.container().querySelector<T>(s);

  async function open(handlers = {}, disabled: string[] = ["quieto"]) {
    const { fake } = await loadInHost({ settings: { plugins: { disabled } } });
    fake.handlers = {
      plugins_list: () => PLUGINS,
      plugin_page: () => ({ address: "http://127.0.0.1:4000/s/" + "0".repeat(32) }),
      sandbox_put: () => "http://127.0.0.1:4000/s/" + "e".repeat(32),
      ...handlers,
    };
    const store = await import("../../../src/store");
    const media = await import("../../../src/island/mediaStore");
    const { default: PluginsPanel } = await import("../../../src/panels/plugins/PluginsPanel");
    await act(async () => {
      page
        .root()
        .render(
          createElement(
            store.SettingsProvider,
            null,
            createElement(PluginsPanel, { onClose: vi.fn(), open: () => {} }),
          ),
        );
    });
    await act(async () => settle());
    return { fake, media };
  }

  const card = (id: string) => $(`[data-plugin="${id}"]`)!;
  const openButton = (id: string) => [...card(id).querySelectorAll("button")].find((b) => b.textContent === "Abrir")!;

  it("lists the plugins with their permissions, and switching one writes plugins.disabled", async () => {
    const { fake } = await open();
    expect(card("hola").textContent).toContain("Hola v1.0.0 · Ana");
    expect(card("hola").textContent).toContain("Ver la música · Guardar sus datos");
    expect(card("quieto").textContent).toContain("Sin permisos");
    expect(card("quieto").classList.contains("off")).toBe(true);
    expect(openButton("quieto").disabled).toBe(true);
    await act(async () => card("hola").querySelector<HTMLButtonElement>('[role="switch"]')!.click());
    await act(async () => card("quieto").querySelector<HTMLButtonElement>('[role="switch"]')!.click());
    await advance(500);
    expect((fake.settings as { plugins: { disabled: string[] } }).plugins.disabled).toEqual(["hola"]);
    expect(openButton("hola").disabled).toBe(true);
  });

  it("shows the empty note when the listing fails", async () => {
    await open({ plugins_list: () => Promise.reject("sin carpeta") });
    expect(page.container().textContent).toContain("No hay plugins. Copia uno en la carpeta de plugins.");
  });

  it("runs a plugin in a sandboxed loopback frame and answers only its own page in that frame", async () => {
    const { fake, media } = await open();
    await act(async () => openButton("hola").click());
    await act(async () => settle());
    // Read and handed over in one call, the island's dark base put first,
    // then what answers the bridge's checks.
    expect(fake.callsOf("plugin_page").map((c) => c.args)).toEqual([
      {
        id: "hola",
        head: expect.stringMatching(/^<!doctype html>.*color-scheme:dark.*<\/style><script>.*<\/script>$/),
      },
    ]);
    const head = String(fake.callsOf("plugin_page")[0].args.head);
    const secret = /k="([0-9a-f]{32})"/.exec(head)![1];
    expect(fake.callsOf("sandbox_put")).toEqual([]);
    const frame = $<HTMLIFrameElement>("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(frame.src).toBe("http://127.0.0.1:4000/s/" + "0".repeat(32));

    const sent: unknown[] = [];
    vi.spyOn(frame.contentWindow!, "postMessage").mockImplementation((m: unknown) => void sent.push(m));
    // The sandboxed page speaks from an opaque origin.
    const from = async (data: unknown, source: Window | null = frame.contentWindow, origin = "null") => {
      await act(async () => window.dispatchEvent(new MessageEvent("message", { data, source, origin })));
      await act(async () => settle());
    };
    const request = { venno: 1, id: 1, method: "storage.set", params: { key: "n", value: 3 } };
    // From another window, or from a real origin: no check, no answer, nothing stored.
    await from(request, window);
    await from(request, frame.contentWindow, "http://127.0.0.1:4000");
    expect(sent).toEqual([]);

    // From the frame: first the page in it is asked to show it is the plugin's.
    await from(request);
    expect(sent).toEqual([{ vennoCheck: 1 }]);
    // Another page cannot answer for it, nor answer a check twice.
    await from({ vennoCheck: 1, vennoPage: "0".repeat(32) });
    await from({ vennoCheck: 1, vennoPage: secret });
    expect(sent).toEqual([{ vennoCheck: 1 }]);
    expect(localStorage.getItem("venno.plugin.hola")).toBeNull();

    await from(request);
    expect(sent).toEqual([{ vennoCheck: 1 }, { vennoCheck: 2 }]);
    await from({ vennoCheck: 2, vennoPage: secret });
    expect(sent.at(-1)).toEqual({ venno: 1, id: 1, result: true });
    expect(localStorage.getItem("venno.plugin.hola")).toBe('{"n":3}');

    // The music goes to the plugin's own page alone too.
    const playing = { title: "Canción", artist: "Ana", album: "X", playing: true, cover: "" };
    act(() => media.mediaState.set(playing as unknown as MediaState));
    expect(sent.at(-1)).toEqual({ vennoCheck: 3 });
    await from({ vennoCheck: 3, vennoPage: secret });
    expect(sent.at(-1)).toEqual({
      venno: 1,
      event: "media",
      data: { title: "Canción", artist: "Ana", album: "X", playing: true },
    });

    // Back to the list: the frame and its listener are gone.
    const before = sent.length;
    await act(async () => $<HTMLButtonElement>('[aria-label="Volver"]')!.click());
    expect($("iframe")).toBeNull();
    await act(async () =>
      window.dispatchEvent(new MessageEvent("message", { data: request, source: frame.contentWindow, origin: "null" })),
    );
    await act(async () => settle());
    expect(sent).toHaveLength(before);
  });

  it('asks for the page as the pointer presses "Abrir", for the click that ends the press alone', async () => {
    let n = 0;
    const { fake } = await open({
      plugin_page: () => ({ address: `http://127.0.0.1:4000/s/${String(++n).repeat(32)}` }),
    });
    const button = openButton("hola");
    await act(async () => button.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, button: 0 })));
    await act(async () => settle());
    expect(fake.callsOf("plugin_page")).toHaveLength(1);
    expect($("iframe")).toBeNull();
    await act(async () => button.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 })));
    await act(async () => settle());
    expect(fake.callsOf("plugin_page")).toHaveLength(1);
    expect($<HTMLIFrameElement>("iframe")!.src).toBe("http://127.0.0.1:4000/s/" + "1".repeat(32));
    await act(async () => $<HTMLButtonElement>('[aria-label="Volver"]')!.click());

    // A press that ended elsewhere, then "Abrir" from the keyboard: the page is asked for afresh.
    await act(async () =>
      openButton("hola").dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, button: 0 })),
    );
    await act(async () => openButton("hola").click());
    await act(async () => settle());
    expect(fake.callsOf("plugin_page")).toHaveLength(3);
    expect($<HTMLIFrameElement>("iframe")!.src).toBe("http://127.0.0.1:4000/s/" + "3".repeat(32));
  });

  it('keeps the list while a slow page is on its way, then shows the bars; a page arriving after "Volver" is dropped', async () => {
    let answer: (page: { address: string }) => void = () => {};
    const { fake } = await open({ plugin_page: () => new Promise((ok) => (answer = ok)) });
    await act(async () => openButton("hola").click());
    expect(card("hola")).not.toBeNull();
    await advance(100);
    expect($("[data-plugin]")).toBeNull();
    expect($(".plg-bars")).not.toBeNull();
    await act(async () => $<HTMLButtonElement>('[aria-label="Volver"]')!.click());
    await act(async () => {
      answer({ address: "http://127.0.0.1:4000/s/" + "1".repeat(32) });
      await settle();
    });
    await advance(100);
    expect(fake.callsOf("plugin_page")).toHaveLength(1);
    expect($("iframe")).toBeNull();
    expect(card("hola")).not.toBeNull();
  });

  it("shows an unreadable page inside the frame and a refused page in the panel", async () => {
    const { fake } = await open({ plugin_page: () => ({ error: "No such file <x>" }) });
    await act(async () => openButton("hola").click());
    await act(async () => settle());
    expect(fake.callsOf("sandbox_put").map((c) => c.args)).toEqual([
      {
        html: expect.stringMatching(
          /^<!doctype html>.*<\/style><p style="color:#f87171;font-family:sans-serif">No such file &lt;x&gt;<\/p>$/,
        ),
        kind: "plugin",
      },
    ]);
    expect($<HTMLIFrameElement>("iframe")!.src).toBe("http://127.0.0.1:4000/s/" + "e".repeat(32));
    await act(async () => $<HTMLButtonElement>('[aria-label="Volver"]')!.click());
    // The page read but refused by the preview server: the reason in the panel.
    fake.fail.plugin_page = "Contenido demasiado grande para la vista previa (máx. 5 MB)";
    await act(async () => openButton("hola").click());
    await act(async () => settle());
    expect($("iframe")).toBeNull();
    expect(page.container().textContent).toContain("Contenido demasiado grande para la vista previa (máx. 5 MB)");
  });
});
