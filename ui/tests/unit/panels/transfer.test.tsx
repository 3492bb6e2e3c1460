import { act, createElement } from "react";
import { describe, expect, it } from "vitest";
import type { TransferState } from "../../../src/ipc/types";
import type { FakeHost } from "../../support/fakeHost";
import { loadInHost, settle } from "../../support/page";
import { useTestRoot } from "../../support/reactRoot";
import {
  baseName,
  initialExpiry,
  minutesLeft,
  progressShown,
  qrImageSrc,
} from "../../../src/panels/transfer/transferLogic";
import { addPaths } from "../../../src/paths";

const SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6 6"><path d="M2,2h1v1h-1z"/></svg>';

const session = (s: Partial<TransferState> = {}): TransferState => ({
  active: true,
  url: "http://192.168.1.5:47800/t/" + "a".repeat(32),
  qrSvg: SVG,
  expiresAt: Date.now() + 15 * 60000,
  files: [],
  texts: [],
  received: [],
  clients: [],
  maxMb: 2048,
  saveDir: "/home/ana/Descargas/Venno Transfer",
  ...s,
});

const INACTIVE = { ...session(), active: false, url: "", qrSvg: "", expiresAt: 0, maxMb: 0, saveDir: "" };

describe("transfer rules", () => {
  it("starts the expiry at the saved setting only when it is offered", () => {
    expect([5, 15, 30, 60, 20, 0, undefined].map(initialExpiry)).toEqual([5, 15, 30, 60, 15, 15, 15]);
  });

  it("counts whole minutes left and never below zero", () => {
    expect(minutesLeft(1_000_000 + 15 * 60000, 1_000_000)).toBe(15);
    expect(minutesLeft(1_000_000 + 29_000, 1_000_000)).toBe(0);
    expect(minutesLeft(1_000_000, 1_000_000 + 5 * 60000)).toBe(0);
  });

  it("keeps pending files once each, named by their last part", () => {
    expect(addPaths(["/a/x", "/a/y"], ["/a/y", "/b/z", "/b/z"])).toEqual(["/a/x", "/a/y", "/b/z"]);
    expect(["C:\\Users\\ana\\foto.jpg", "/home/ana/doc.pdf"].map(baseName)).toEqual(["foto.jpg", "doc.pdf"]);
  });

  it("shows progress only while part of a known total has moved", () => {
    expect(progressShown(null)).toBe(false);
    expect(progressShown({ dir: "in", name: "a", bytes: 5, total: 0 })).toBe(false);
    expect(progressShown({ dir: "in", name: "a", bytes: 5, total: 5 })).toBe(false);
    expect(progressShown({ dir: "out", name: "a", bytes: 1, total: 5 })).toBe(true);
  });
});

describe("transfer panel", () => {
  const page = useTestRoot({ freshPage: true });
  const text = () => page.container().textContent ?? "";

  async function open(state: TransferState, handlers: FakeHost["handlers"] = {}, queued: string[] = []) {
    const root = page.root();
    const { fake } = await loadInHost({ settings: { transfer: { ttlMin: 30, maxMb: 512 } } });
    fake.handlers = { transfer_state: () => state, transfer_add: () => state, ...handlers };
    const { transferQueue } = await import("../../../src/panels/shelf");
    transferQueue.paths = queued;
    const store = await import("../../../src/store");
    const { default: TransferPanel } = await import("../../../src/panels/transfer/TransferPanel");
    await act(async () => {
      root.render(
        createElement(
          store.SettingsProvider,
          null,
          createElement(TransferPanel, { onClose: () => {}, open: () => {} }),
        ),
      );
    });
    await act(async () => settle());
    const shell = await import("../../../src/island/shellStores");
    return { fake, drop: (paths: string[]) => act(async () => shell.panelDropHandlers.get("transfer")!(paths)) };
  }

  async function click(label: string) {
    const button = [...page.container().querySelectorAll("button")].find((b) => b.textContent?.includes(label));
    expect(button, label).toBeTruthy();
    await act(async () => {
      button!.click();
      await settle();
    });
  }

  it("collects dropped files once each and starts with the chosen expiry and the saved limit", async () => {
    const started = session({ files: [{ name: "a.txt", size: 3, downloads: 0 }] });
    const { fake, drop } = await open(INACTIVE, { transfer_start: () => started });
    await drop(["/home/ana/a.txt", "/home/ana/b.txt"]);
    await drop(["/home/ana/a.txt"]);
    expect(text()).toContain("2 archivo(s) listos · clic para añadir más");
    const area = page.container().querySelector("textarea")!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(area, "  https://x.org  ");
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click("Crear QR");
    expect(fake.callsOf("transfer_start")[0].args).toEqual({
      paths: ["/home/ana/a.txt", "/home/ana/b.txt"],
      texts: ["https://x.org"],
      ttlMin: 30,
      maxMb: 512,
    });
    // The QR is a picture of the core's SVG, never markup of the page.
    const img = page.container().querySelector("img.xfer-qr") as HTMLImageElement;
    expect(img.getAttribute("src")).toBe(qrImageSrc(SVG));
    expect(img.getAttribute("src")!.startsWith("data:image/svg+xml")).toBe(true);
    expect(page.container().querySelector("svg path[d^='M2,2']")).toBeNull();
    expect(text()).toContain("Esperando conexión…");
  });

  it("shows the core's refusal and the footnote about the ports", async () => {
    await open(INACTIVE, {
      transfer_start: () => {
        throw "No hay puertos libres para Venno Transfer";
      },
    });
    await click("Crear QR");
    expect(text()).toContain("No hay puertos libres para Venno Transfer");
    expect(text()).toContain("Si el móvil no conecta, abre los puertos 47800–47829 en el cortafuegos.");
  });

  it("adds files handed over by the shelf to a running session", async () => {
    const { fake } = await open(session(), {}, ["/home/ana/x.png"]);
    expect(fake.callsOf("transfer_add").map((c) => c.args)).toEqual([{ paths: ["/home/ana/x.png"], texts: [] }]);
  });

  it("follows devices and received items, and returns to idle after the expiry", async () => {
    const { fake } = await open(session());
    await act(async () => {
      fake.emit(
        "transfer://state",
        session({
          clients: [{ ip: "127.0.0.1", device: "iPhone", lastSeen: 1 }],
          received: [
            { kind: "link", name: "", path: "", text: "https://a.org", size: 0, at: 3 },
            { kind: "text", name: "", path: "", text: "hola", size: 0, at: 2 },
            { kind: "file", name: "f.jpg", path: "/d/f.jpg", text: "", size: 9, at: 1 },
          ],
        }),
      );
      fake.emit("transfer://progress", { dir: "in", name: "g.jpg", bytes: 50, total: 200 });
    });
    expect(text()).toContain("iPhone conectado (127.0.0.1)");
    expect(text()).toContain("Recibido del móvil (3)");
    expect(text()).toContain("↓ Recibiendo g.jpg 25%");
    await click("Mostrar en carpeta");
    expect(fake.callsOf("file_reveal")[0].args).toEqual({ path: "/d/f.jpg" });
    await click("Abrir enlace");
    expect(fake.callsOf("open_url")[0].args).toEqual({ url: "https://a.org" });
    await act(async () => {
      fake.emit("transfer://expired", null);
      fake.emit("transfer://state", INACTIVE);
    });
    expect(text()).toContain("La sesión ha caducado");
    expect(text()).toContain("Crear QR");
  });
});
