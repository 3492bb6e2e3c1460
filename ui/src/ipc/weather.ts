// The weather report for a city.
import { invoke } from "./host";
import type * as T from "./types";

export const weatherApi = {
  get: (city: string, lang?: string) => invoke<T.WeatherReport>("weather_get", { city, lang }),
};
