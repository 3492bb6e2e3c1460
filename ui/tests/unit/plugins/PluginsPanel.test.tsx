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

  it("runs a plugin in a sandboxed loopback frame and answers only the channel its own page opened", async () => {
    const { fake, media } = await open();
    await act(async () => openButton("hola").click());
    await act(async () => settle());
    // Read and handed over in one call, the island's dark base put first,
    // then the script that opens the page's channel to the bridge.
    expect(fake.callsOf("plugin_page").map((c) => c.args)).toEqual([
      {
        id: "hola",
        head: expect.stringMatching(/^<!doctype html>.*color-scheme:dark.*<\/style><script>.*<\/script>$/s),
      },
    ]);
    const head = String(fake.callsOf("plugin_page")[0].args.head);
    const secret = /vennoPage: "([0-9a-f]{32})"/.exec(head)![1];
    expect(fake.callsOf("sandbox_put")).toEqual([]);
    const frame = $<HTMLIFrameElement>("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(frame.src).toBe("http://127.0.0.1:4000/s/" + "0".repeat(32));

    // Nothing ever goes to whatever page the frame holds: only over a channel.
    const sent: unknown[] = [];
    vi.spyOn(frame.contentWindow!, "postMessage").mockImplementation((m: unknown) => void sent.push(m));
    const port = () => ({
      sent: [] as unknown[],
      closed: false,
      onmessage: null as ((event: { data: unknown }) => void) | null,
      postMessage(m: unknown) {
        this.sent.push(m);
      },
      close() {
        this.closed = true;
      },
    });
    type Port = ReturnType<typeof port>;
    // The sandboxed page speaks from an opaque origin.
    const from = async (
      data: unknown,
      { source = frame.contentWindow as Window, origin = "null", ports = [] as Port[] } = {},
    ) => {
      await act(async () =>
        window.dispatchEvent(
          new MessageEvent("message", { data, source, origin, ports: ports as unknown as MessagePort[] }),
        ),
      );
      await act(async () => settle());
    };
    const ask = async (channel: Port, data: unknown) => {
      await act(async () => channel.onmessage?.({ data }));
      await act(async () => settle());
    };
    const request = { venno: 1, id: 1, method: "storage.set", params: { key: "n", value: 3 } };

    // Requests posted to the window are not the page's, whatever they carry.
    await from(request);
    await from({ ...request, vennoPage: secret });
    // A channel offered from another window, from a real origin, with
    // another secret, or a secret without a channel, opens nothing.
    const strays = [port(), port(), port()];
    await from({ vennoPage: secret }, { source: window, ports: [strays[0]] });
    await from({ vennoPage: secret }, { origin: "http://127.0.0.1:4000", ports: [strays[1]] });
    await from({ vennoPage: "0".repeat(32) }, { ports: [strays[2]] });
    await from({ vennoPage: secret });
    expect(strays.map((p) => p.onmessage)).toEqual([null, null, null]);
    expect(localStorage.getItem("venno.plugin.hola")).toBeNull();

    // The page's own channel: each request on it answered, a refused one
    // with its error; what is not a request is ignored.
    const own = port();
    await from({ vennoPage: secret }, { ports: [own] });
    await ask(own, request);
    await ask(own, { venno: 1, id: 2, method: "clipboard.write", params: { text: "x" } });
    await ask(own, { venno: "1", id: 3, method: "media.get" });
    expect(own.sent).toEqual([
      { venno: 1, id: 1, result: true },
      { venno: 1, id: 2, error: "Permiso denegado: clipboard.write" },
    ]);
    expect(localStorage.getItem("venno.plugin.hola")).toBe('{"n":3}');

    // The music goes over it too.
    const playing = (title: string) => ({ title, artist: "Ana", album: "X", playing: true, cover: "" });
    act(() => media.mediaState.set(playing("Canción") as unknown as MediaState));
    expect(own.sent.at(-1)).toEqual({
      venno: 1,
      event: "media",
      data: { title: "Canción", artist: "Ana", album: "X", playing: true },
    });

    // The page loaded again: its new channel takes over from the old one.
    const again = port();
    await from({ vennoPage: secret }, { ports: [again] });
    expect(own.closed).toBe(true);
    act(() => media.mediaState.set(playing("Otra") as unknown as MediaState));
    expect(own.sent).toHaveLength(3);
    expect(again.sent).toEqual([
      expect.objectContaining({ event: "media", data: expect.objectContaining({ title: "Otra" }) }),
    ]);
    expect(sent).toEqual([]);

    // Back to the list: the frame is gone and its channel closed.
    await act(async () => $<HTMLButtonElement>('[aria-label="Volver"]')!.click());
    expect($("iframe")).toBeNull();
    expect(again.closed).toBe(true);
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
