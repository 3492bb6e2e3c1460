// The audio, connections and camera panels against the fake host.
import { act, createElement, type ComponentType } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import type { AudioState, NetworkState, PrivacyState } from "../../src/ipc";
import { connectionRows } from "../../src/panels/status/ConnectionsPanel";
import { privacyRows } from "../../src/panels/status/PrivacyPanel";
import { labelFor } from "../../src/panels/labels";
import type { FakeHost } from "../support/fakeHost";
import { loadInHost, settle } from "../support/page";
import { useTestRoot } from "../support/reactRoot";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../src/panels/status/AudioPanel"));

const label = (key: Parameters<typeof labelFor>[1]) => labelFor("es", key);

const net = (s: Partial<NetworkState>): NetworkState => ({
  connected: true,
  internet: true,
  kind: "wifi",
  ssid: "",
  profile: "",
  localIp: "",
  bluetooth: true,
  ...s,
});

describe("connection rows", () => {
  it.each([
    ["wifi without ssid shows the profile", net({ profile: "Casa" }), "link", "wifi", "ok", "WiFi", "Casa"],
    ["ethernet without profile", net({ kind: "ethernet" }), "link", "cable", "ok", "Ethernet", "—"],
    ["no connection", net({ kind: "none", connected: false }), "link", "wifi-off", "faint", "Sin conexión", "—"],
    ["limited access", net({ internet: false }), "internet", "globe", "faint", "Internet", "Acceso limitado"],
    ["offline", net({ internet: false, connected: false }), "internet", "globe", "faint", "Internet", "Sin acceso"],
    ["no radio", net({ bluetooth: null }), "bluetooth", "bluetooth-off", "secondary", "Bluetooth", "No disponible"],
    ["radio off", net({ bluetooth: false }), "bluetooth", "bluetooth-off", "faint", "Bluetooth", "Desactivado"],
    ["no address", net({}), "ip", "", "secondary", "IP local", "—"],
    ["hidden address", net({ localIp: "10.0.0.5" }), "ip", "", "secondary", "IP local", "Mostrar"],
  ])("%s", (_what, state, key, icon, tone, text, value) => {
    const row = connectionRows(state, label, false).find((r) => r.key === key)!;
    expect(row).toEqual({ key, icon, tone, label: text, value });
  });
});

describe("privacy rows", () => {
  const base: PrivacyState = { cameras: [], microphones: [], cameraInUseBy: [], micInUseBy: [] };
  it("lists every app using the camera and says when nothing is connected", () => {
    const used = privacyRows({ ...base, cameras: ["C920"], cameraInUseBy: ["zoom", "obs"], microphones: ["a", "b"] });
    expect(used.camera).toEqual({ icon: "camera", tone: "ok", text: "C920", below: "En uso por: zoom, obs" });
    expect(used.mic).toEqual({ inUse: false, text: "2 micrófono(s)", below: "Sin usar" });
    const idle = privacyRows({ ...base, cameras: ["A", "B"] });
    expect(idle.camera).toMatchObject({ tone: "secondary", text: "A, B", below: "Conectada · sin usar" });
    const none = privacyRows({ ...base, micInUseBy: ["pacat"] });
    expect(none.camera).toEqual({ icon: "camera-off", tone: "faint", text: "No hay cámara conectada", below: "" });
    expect(none.mic).toEqual({ inUse: true, text: "Sin micrófonos", below: "En uso por: pacat" });
  });
});

const audio = (s: Partial<AudioState> = {}): AudioState => ({
  volume: 0.4,
  muted: false,
  micVolume: 0.6,
  micMuted: false,
  outputs: [
    { id: "sink:a", name: "Altavoces", isDefault: true, kind: "speakers" },
    { id: "sink:b", name: "Auriculares", isDefault: false, kind: "headphones" },
  ],
  inputs: [],
  ...s,
});

async function mount(panel: string, setup: (fake: FakeHost) => void) {
  const { fake } = await loadInHost();
  setup(fake);
  const store = await import("../../src/store");
  const mod = (await import(`../../src/panels/status/${panel}.tsx`)) as {
    default: ComponentType<{ onClose(): void; open(id: string): void }>;
  };
  await act(async () => {
    page
      .root()
      .render(
        createElement(
          store.SettingsProvider,
          { store: store.createSettingsStore() },
          createElement(mod.default, { onClose: () => {}, open: () => {} }),
        ),
      );
  });
  await act(async () => settle());
  return fake;
}

const el = <T extends Element>(selector: string) => page.container().querySelector<T>(selector);
const slider = (name: string) => el<HTMLInputElement>(`input[aria-label="${name}"]`)!;

async function slide(input: HTMLInputElement, value: number) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => settle());
}

async function click(target: Element) {
  await act(async () => {
    (target as HTMLElement).click();
  });
  await act(async () => settle());
}

describe("audio panel", () => {
  it("shows the core's error when the first load fails", async () => {
    await mount("AudioPanel", (fake) => (fake.fail.audio_state = "Connection refused (pa error 6)"));
    expect(page.container().textContent).toContain("Connection refused (pa error 6)");
  });

  it("unmutes the output when its slider moves, but never the microphone", async () => {
    const fake = await mount("AudioPanel", (fake) => {
      fake.handlers.audio_state = () => audio({ muted: true, micMuted: true });
    });
    expect(slider("Volumen").value).toBe("0");
    await slide(slider("Volumen"), 0.5);
    expect(fake.callsOf("audio_set_volume").map((c) => c.args)).toEqual([{ volume: 0.5, input: false }]);
    expect(fake.callsOf("audio_set_mute").map((c) => c.args)).toEqual([{ muted: false, input: false }]);
    expect(slider("Volumen").value).toBe("0.5");
    expect(page.container().textContent).toContain("50");

    await slide(slider("Micrófono"), 0.3);
    expect(fake.callsOf("audio_set_volume").at(-1)!.args).toEqual({ volume: 0.3, input: true });
    expect(fake.callsOf("audio_set_mute")).toHaveLength(1);
    expect(slider("Micrófono").value).toBe("0");
    expect(el('[title="Activar micrófono"]')).not.toBeNull();
  });

  it("follows the volume event and switches the default device", async () => {
    const fake = await mount("AudioPanel", (fake) => {
      fake.handlers.audio_state = () => audio();
      fake.fail.audio_set_default = "Identificador de dispositivo no válido";
    });
    expect(page.container().textContent).toContain("Salida (2)");
    expect(page.container().textContent).toContain("Entrada (0)");
    await act(async () => void fake.emit("audio://volume", { volume: 0.25, muted: true }));
    expect(el('[title="Activar sonido"]')).not.toBeNull();

    await click(el('[data-device="sink:a"]')!);
    expect(fake.callsOf("audio_set_default")).toHaveLength(0);
    const before = fake.callsOf("audio_state").length;
    await click(el('[data-device="sink:b"]')!);
    expect(fake.callsOf("audio_set_default").map((c) => c.args)).toEqual([{ id: "sink:b" }]);
    expect(el(".status-error")!.textContent).toBe("Identificador de dispositivo no válido");
    expect(fake.callsOf("audio_state")).toHaveLength(before);

    await click(el(".tabs button:nth-child(2)")!);
    expect(page.container().textContent).toContain("Sin dispositivos");
  });
});

describe("connections panel", () => {
  it("reveals the address on a click and hides it on the next", async () => {
    const fake = await mount("ConnectionsPanel", (fake) => {
      fake.handlers.network_state = () => net({ localIp: "192.168.1.7", ssid: "Casa" });
    });
    const ip = () => el('[data-row="ip"] .dev-value')!.textContent;
    expect(ip()).toBe("Mostrar");
    await click(el('[data-row="ip"]')!);
    expect(ip()).toBe("192.168.1.7");
    await act(
      async () => void fake.emit("network://changed", net({ localIp: "10.1.1.1", kind: "ethernet", profile: "Wired" })),
    );
    expect(ip()).toBe("10.1.1.1");
    expect(el('[data-row="link"] .dev-value')!.textContent).toBe("Wired");
    await click(el('[data-row="ip"]')!);
    expect(ip()).toBe("Mostrar");
  });
});

describe("camera panel", () => {
  it("waits for the first state, then follows the events", async () => {
    const fake = await mount("PrivacyPanel", (fake) => (fake.fail.privacy_state = "x"));
    expect(page.container().textContent).toContain("Cargando…");
    await act(
      async () =>
        void fake.emit("privacy://state", {
          cameras: [],
          microphones: ["m"],
          cameraInUseBy: [],
          micInUseBy: ["pacat"],
        }),
    );
    expect(page.container().textContent).toContain("En uso por: pacat");
    expect(page.container().textContent).toContain("1 micrófono(s)");
  });
});

// The footers say what this build reads, never a Windows facility it does not have.
describe("panel footers", () => {
  const privacy: PrivacyState = { cameras: [], microphones: [], cameraInUseBy: [], micInUseBy: [] };
  it.each([
    [
      "AudioPanel",
      (fake: FakeHost) => (fake.handlers.audio_state = () => audio()),
      "Batería de auriculares: no disponible (en Linux no se lee de PulseAudio ni de BlueZ).",
    ],
    [
      "ConnectionsPanel",
      (fake: FakeHost) => (fake.handlers.network_state = () => net({})),
      "Se actualiza automáticamente cuando NetworkManager o el núcleo notifican un cambio de red.",
    ],
    [
      "PrivacyPanel",
      (fake: FakeHost) => (fake.handlers.privacy_state = () => privacy),
      "Venno Island nunca activa la cámara ni el micrófono. El uso se lee de los procesos que tienen abierta una " +
        "cámara (/dev/video*) y de las grabaciones de PulseAudio; las apps de otros usuarios no aparecen.",
    ],
  ])("%s", async (panel, setup, footer) => {
    await mount(panel, setup);
    expect(el(".status-footer")!.textContent!.replace(/\s+/g, " ").trim()).toBe(footer);
  });
});
