// The weather panel: the code table, the unit, and the city form's road to a report.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { button, click, flush, mountPanel, submit, type } from "./mount";
import { useTestRoot } from "../../support/reactRoot";
import { formatTemp, wmo } from "../../../src/panels/weather/wmo";

const page = useTestRoot({ freshPage: true });
beforeAll(() => import("../../../src/panels/weather/WeatherPanel"));

const fixtures = join(__dirname, "../../../../tests/fixtures/media");
const forecast = JSON.parse(readFileSync(join(fixtures, "forecast_madrid.json"), "utf8"));
// What the core answers for the fixtures: the forecast's parts and the place.
const report = {
  current: forecast.current,
  daily: forecast.daily,
  fetchedAt: new Date(2026, 11, 13, 15, 4).getTime(),
  place: { name: "Madrid", country: "España", admin1: "Comunidad de Madrid" },
  source: "Open-Meteo",
};

describe("weather codes", () => {
  it.each([
    [0, true, "sun", "Despejado"],
    [0, false, "moon", "Despejado"],
    [2, true, "cloud-sun", "Poco nuboso"],
    [3, true, "cloud", "Nublado"],
    [45, true, "cloud-fog", "Niebla"],
    [55, true, "cloud-drizzle", "Llovizna"],
    [61, true, "cloud-rain", "Lluvia"],
    [81, true, "cloud-rain", "Lluvia"],
    [86, true, "cloud-snow", "Nieve"],
    [95, false, "cloud-lightning", "Tormenta"],
  ])("%i (day %s) is %s %s", (code, day, icon, text) => {
    expect(wmo(code, day)).toMatchObject({ icon, text });
  });

  it("writes temperatures in the chosen unit", () => {
    expect(formatTemp(20, "f")).toBe("68°");
    expect(formatTemp(20, "c")).toBe("20°");
    expect(formatTemp(-0.4, "c")).toBe("0°");
    expect(formatTemp(11.5, "c")).toBe("12°");
  });
});

async function mount(
  settings: Record<string, unknown> = {},
  answer: (args: Record<string, unknown>) => unknown = () => report,
) {
  const root = page.root();
  return mountPanel(
    root,
    () => import("../../../src/panels/weather/WeatherPanel"),
    { settings },
    { weather_get: answer },
  );
}

describe("weather panel", () => {
  it("asks for the typed city and shows the report, then drops it on 'cambiar ciudad'", async () => {
    const { fake, settings } = await mount();
    const c = page.container();
    expect(fake.callsOf("weather_get")).toHaveLength(0);
    expect(c.textContent).toContain("Escribe tu ciudad (no se usa tu ubicación):");
    await type(c.querySelector("input[placeholder='p. ej. Madrid']"), "  Madrid ");
    await submit(c.querySelector("form"));
    expect(settings.getSnapshot().settings.weather.city).toBe("Madrid");
    expect(fake.callsOf("weather_get").map((call) => call.args)).toEqual([{ city: "Madrid", lang: "es" }]);

    expect(c.querySelector(".weather-temp")?.textContent).toBe("11°");
    expect(c.textContent).toContain("Nublado · sensación 9°");
    const cards = [...c.querySelectorAll(".weather-day")].map((d) => d.textContent);
    expect(cards).toEqual(["Hoy12° 3°5%", "Lun10° 5°78%", "Mar10° 4°64%", "Mié12° 2°12%", "Jue13° 1°0%"]);
    expect(c.querySelector(".weather-foot")?.textContent).toBe("Fuente: Open-Meteo · 15:04 · cambiar ciudad");

    await click(c.querySelector(".weather-change"));
    expect(settings.getSnapshot().settings.weather.city).toBe("");
    expect(c.querySelector(".weather-temp")).toBeNull();
    expect((c.querySelector("input[placeholder='p. ej. Madrid']") as HTMLInputElement).value).toBe("");
  });

  it("asks again from 'Actualizar' and when the language changes; °F with unit f", async () => {
    const { fake, settings } = await mount({ weather: { city: "Madrid", unit: "f" } });
    const c = page.container();
    expect(c.querySelector(".weather-temp")?.textContent).toBe("53°");
    await click(button(c, "Actualizar"));
    settings.update((s) => ({ ...s, language: "en" }));
    await flush();
    expect(fake.callsOf("weather_get").map((call) => call.args)).toEqual([
      { city: "Madrid", lang: "es" },
      { city: "Madrid", lang: "es" },
      { city: "Madrid", lang: "en" },
    ]);
  });

  it.each([
    ["full", true],
    ["reduced", true],
    ["off", false],
  ] as const)("spins the 'Actualizar' icon while loading at animations %s: %s", async (level, spins) => {
    const { fake } = await mount({ weather: { city: "Madrid" }, animations: { level } });
    const c = page.container();
    expect(button(c, "Actualizar")?.className).not.toContain("weather-spin");
    let answer: (r: unknown) => void = () => {};
    fake.handlers.weather_get = () => new Promise((resolve) => (answer = resolve));
    await click(button(c, "Actualizar"));
    expect(button(c, "Actualizar")?.className.includes("weather-spin")).toBe(spins);
    answer(report);
    await flush();
    expect(button(c, "Actualizar")?.className).not.toContain("weather-spin");
  });

  it("shows the core's error under the form and asks again when the same city is saved", async () => {
    const { fake } = await mount({ weather: { city: "Atlantis" } }, () => {
      throw "Ciudad no encontrada";
    });
    const c = page.container();
    expect(c.querySelector(".weather-error")?.textContent).toBe("Ciudad no encontrada");
    expect((c.querySelector("input[placeholder='p. ej. Madrid']") as HTMLInputElement).value).toBe("Atlantis");
    fake.handlers.weather_get = () => report;
    await submit(c.querySelector("form"));
    expect(fake.callsOf("weather_get")).toHaveLength(2);
    expect(c.querySelector(".weather-temp")?.textContent).toBe("11°");
  });

  it("says so and asks nothing when the module is off", async () => {
    const { fake } = await mount({ weather: { enabled: false, city: "Madrid" } });
    expect(page.container().textContent).toContain("Módulo de clima desactivado en Ajustes.");
    expect(fake.callsOf("weather_get")).toHaveLength(0);
  });
});
