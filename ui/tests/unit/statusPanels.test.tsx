// The storage, cloud and system panels against a fake core.
import { Profiler, act, createElement, type ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../support/fakeHost";
import { loadInHost, settle } from "../support/page";
import { advance, useTestRoot } from "../support/reactRoot";
import type { PanelProps } from "../../src/panels/table";

const page = useTestRoot({ freshPage: true });

type PanelModule = { default: ComponentType<PanelProps> };

async function show(load: () => Promise<PanelModule>, setup: (fake: FakeHost) => void) {
  const { fake } = await loadInHost();
  setup(fake);
  const Panel = (await load()).default;
  const { SettingsProvider } = await import("../../src/store");
  let commits = 0;
  const panel = createElement(Panel, { onClose() {}, open() {} });
  const counted = createElement(Profiler, { id: "panel", onRender: () => void commits++ }, panel);
  act(() => page.root().render(createElement(SettingsProvider, null, counted)));
  await act(async () => settle());
  const $ = (selector: string) => page.container().querySelector<HTMLElement>(selector);
  const $$ = (selector: string) => [...page.container().querySelectorAll<HTMLElement>(selector)];
  return { fake, $, $$, text: () => page.container().textContent ?? "", commits: () => commits };
}

const drive = (letter: string, total: number, free: number, kind = "fixed", label = "") => ({
  letter,
  label,
  filesystem: "ext4",
  kind,
  total,
  free,
});

describe("storage panel", () => {
  const load = () => import("../../src/panels/status/StoragePanel");

  it("shows each drive's share, bar colour and space line", async () => {
    const G = 1024 ** 3;
    const { $$ } = await show(load, (fake) => {
      fake.handlers.storage_drives = () => [
        drive("/", 100 * G, 20 * G, "fixed", "Sistema"),
        drive("/media/usb", 100 * G, 9 * G, "removable"),
        drive("/mnt/empty", 0, 0),
        drive("/mnt/nas", 100 * G, 50 * G, "network"),
      ];
    });
    const cards = $$(".drive-card");
    expect(cards.map((c) => c.querySelector(".status-value")!.textContent)).toEqual(["80%", "91%", "0%", "50%"]);
    const fills = cards.map((c) => c.querySelector<HTMLElement>(".bar-fill")!.style);
    expect(fills.map((f) => f.background)).toEqual(["var(--warn)", "var(--bad)", "var(--accent)", "var(--accent)"]);
    expect(fills[2].width).toBe("0%");
    expect(cards[0].querySelector(".status-name")!.textContent).toBe("/ Sistema · ext4");
    expect(cards[1].querySelector(".status-name")!.textContent).toBe("/media/usb Extraíble · ext4 · extraíble");
    expect(cards[2].querySelector(".status-name")!.textContent).toBe("/mnt/empty Disco local · ext4");
    expect(cards[0].querySelector(".tiny")!.textContent).toBe("20.0 GB libres de 100 GB · 80.0 GB usados");
  });

  it("says it is loading, then treats a failure as no drives, and asks again each minute", async () => {
    let answer: () => unknown = () => {
      throw "sin discos";
    };
    const { fake, text } = await show(load, (fake) => {
      fake.handlers.storage_drives = () => new Promise(() => {});
    });
    expect(text()).toContain("Cargando…");
    fake.handlers.storage_drives = () => answer();
    await advance(60_000);
    expect(text()).toContain("Nada por aquí");
    answer = () => [drive("/", 10, 5)];
    await advance(60_000);
    expect(fake.callsOf("storage_drives")).toHaveLength(3);
    expect(text()).toContain("50%");
  });
});

describe("system panel", () => {
  const load = () => import("../../src/panels/status/SystemPanel");
  const stats = (cpu: number | null, battery: number | null = null, charging = false) => ({
    batteryPercent: battery,
    charging,
    memTotal: 8 * 1024 ** 3,
    memUsed: 6 * 1024 ** 3,
    cpu,
  });

  it("shows — for the processor until the second answer, and the memory share", async () => {
    const answers = [stats(null), stats(37.6), stats(91)];
    const { $$, text } = await show(load, (fake) => {
      fake.handlers.system_stats = () => answers.shift();
      fake.handlers.app_process_stats = () => ({ workingSet: 150 * 1024 ** 2, privateBytes: 0 });
    });
    const values = () => $$(".gauge-card .status-value").map((e) => e.textContent);
    expect(values()).toEqual(["—", "75%"]);
    expect(text()).toContain("6.0 GB / 8.0 GB");
    expect(text()).toContain("Sin batería");
    expect(text()).toContain("150 MB");
    await advance(2000);
    expect(values()).toEqual(["38%", "75%"]);
    await advance(2000);
    const cpuFill = $$(".gauge-card .bar-fill")[0].style;
    expect(cpuFill.width).toBe("91%");
    expect(cpuFill.background).toBe("var(--bad)");
  });

  it("shows charging, and keeps the last figures when a read fails", async () => {
    const { fake, $, text } = await show(load, (fake) => {
      fake.handlers.system_stats = () => stats(12, 80, true);
      fake.handlers.app_process_stats = () => ({ workingSet: 1024, privateBytes: 0 });
    });
    expect($(".battery-row .status-value")!.textContent).toBe("80% · cargando");
    fake.fail.system_stats = "x";
    fake.fail.app_process_stats = "x";
    await advance(2000);
    expect($(".battery-row .status-value")!.textContent).toBe("80% · cargando");
    expect(text()).toContain("1.0 KB");
  });

  it("does not render again for the same figures", async () => {
    const { commits, $$ } = await show(load, (fake) => {
      fake.handlers.system_stats = () => stats(20);
      fake.handlers.app_process_stats = () => ({ workingSet: 1024, privateBytes: 0 });
    });
    await advance(2000);
    const before = commits();
    for (let tick = 0; tick < 3; tick++) await advance(2000);
    expect(commits() - before).toBe(0);
    expect($$(".gauge-card .status-value").map((e) => e.textContent)).toEqual(["20%", "75%"]);
  });

  it("renders again only what shows a changed figure: the frame stays as it is", async () => {
    const frameRenders = { n: 0 };
    vi.doMock(
      "../../src/panels/PanelFrame",
      async (real: () => Promise<typeof import("../../src/panels/PanelFrame")>) => {
        const { PanelFrame } = await real();
        return {
          PanelFrame: (props: Parameters<typeof PanelFrame>[0]) => {
            frameRenders.n++;
            return PanelFrame(props);
          },
        };
      },
    );
    try {
      let cpu = 20;
      const { $$, text } = await show(load, (fake) => {
        fake.handlers.system_stats = () => stats(cpu++);
        fake.handlers.app_process_stats = () => ({ workingSet: 1024, privateBytes: 0 });
      });
      const values = () => $$(".gauge-card .status-value").map((e) => e.textContent);
      expect(values()).toEqual(["20%", "75%"]);
      const before = frameRenders.n;
      for (const shown of ["21%", "22%", "23%"]) {
        await advance(2000);
        expect(values()).toEqual([shown, "75%"]);
      }
      expect($$(".gauge-card .bar-fill")[0].style.width).toBe("23%");
      expect(text()).toContain("6.0 GB / 8.0 GB");
      expect(text()).toContain("1.0 KB");
      expect(frameRenders.n - before).toBe(0);
    } finally {
      vi.doUnmock("../../src/panels/PanelFrame");
    }
  });

  it("shares the gamer bar's system reading: one core call per second, each view at its own rhythm", async () => {
    let cpu = 0;
    const { fake, $$ } = await show(load, (fake) => {
      fake.handlers.system_stats = () => stats(++cpu);
      fake.handlers.app_process_stats = () => ({ workingSet: 1024, privateBytes: 0 });
      fake.handlers.gamer_stats = () => ({ gpu: null, pingMs: 20 });
    });
    // The panel alone asks for itself.
    expect(fake.callsOf("system_stats")).toHaveLength(1);
    const { startGamerPolling, gamerReadings } = await import("../../src/pill/gamer");
    const stop = startGamerPolling();
    await advance(500);
    const shown: string[] = [];
    const barCpu: number[] = [];
    for (let tick = 0; tick < 10; tick++) {
      await advance(1000);
      shown.push($$(".gauge-card .status-value")[0].textContent!);
      barCpu.push(gamerReadings.get().system!.cpu!);
    }
    // With the gamer bar polling too, the core sees one call per second: the
    // bar starts on the panel's answer, and the panel asks nothing of its own.
    expect(fake.callsOf("system_stats")).toHaveLength(11);
    expect(fake.callsOf("gamer_stats")).toHaveLength(11);
    expect(fake.callsOf("app_process_stats")).toHaveLength(6);
    // The bar takes every reading, the panel one every two seconds, as each did alone.
    expect(barCpu).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    expect(shown).toEqual(["1%", "3%", "3%", "5%", "5%", "7%", "7%", "9%", "9%", "11%"]);
    stop();
    // With the bar stopped the panel asks again every two seconds.
    await advance(4000);
    expect(fake.callsOf("system_stats")).toHaveLength(13);
  });

  it("shows — for the process before its first answer", async () => {
    const { $ } = await show(load, (fake) => {
      fake.handlers.system_stats = () => stats(null);
      fake.handlers.app_process_stats = () => new Promise(() => {});
    });
    expect($(".process-row .status-value")!.textContent).toBe("—");
  });
});

describe("cloud panel", () => {
  const load = () => import("../../src/panels/status/CloudPanel");
  const provider = (id: string, name: string, installed: boolean, running: boolean, folder?: string) => ({
    id,
    name,
    installed,
    running,
    ...(folder ? { folder } : {}),
    status: installed ? (running ? "connected" : "stopped") : "not_connected",
    note: "",
  });
  const three = [
    provider("onedrive", "OneDrive", true, false),
    provider("gdrive", "Google Drive", false, false),
    provider("dropbox", "Dropbox", true, true, "/home/ana/Dropbox"),
  ];

  it("shows each client's state, and opens a folder", async () => {
    const { fake, $$ } = await show(load, (fake) => {
      fake.handlers.cloud_status = () => three;
    });
    const lines = $$(".cloud-line").map((e) => e.textContent);
    expect(lines).toEqual(["Instalado, cliente cerrado", "No conectado", "En ejecución · /home/ana/Dropbox"]);
    expect($$(".status-dot").map((e) => e.className)).toEqual([
      "status-dot degraded",
      "status-dot unknown",
      "status-dot online",
    ]);
    const open = $$("button[title='Abrir carpeta']");
    expect(open).toHaveLength(1);
    act(() => open[0].click());
    await act(async () => settle());
    expect(fake.callsOf("file_open").map((c) => c.args)).toEqual([{ path: "/home/ana/Dropbox" }]);
  });

  it("waits with dots, and a failed refresh leaves the cards in place", async () => {
    let release: (v: unknown) => void = () => {};
    const { fake, $, $$ } = await show(load, (fake) => {
      fake.handlers.cloud_status = () => new Promise((resolve) => (release = resolve));
    });
    expect($(".pulse-dots")).not.toBeNull();
    expect($("button[title='Actualizar'] svg")!.getAttribute("class")).toContain("spin");
    await act(async () => {
      release(three);
      await settle();
    });
    expect($(".pulse-dots")).toBeNull();
    expect($("button[title='Actualizar'] svg")!.getAttribute("class") ?? "").not.toContain("spin");
    fake.fail.cloud_status = "falló";
    act(() => $("button[title='Actualizar']")!.click());
    await act(async () => settle());
    expect(fake.callsOf("cloud_status")).toHaveLength(2);
    expect($$(".cloud-card")).toHaveLength(3);
  });
});
