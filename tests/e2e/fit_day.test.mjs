// The panels of storage, privacy, the day and the assistant fit their boxes (see fit.mjs).
import { fitSuite } from "./fit.mjs";

fitSuite(["storage", "cloud", "camera", "clock", "calendar", "weather", "tasks", "ai", "translator"]);
