// The settings document, kept by the core.
import { invoke } from "./host";

export const settingsApi = {
  get: () => invoke<unknown>("settings_get"),
  set: (value: unknown) => invoke<null>("settings_set", { value }),
};
