// The panels of tools, the system and Ajustes fit their boxes (see fit.mjs).
import { fitSuite } from "./fit.mjs";

fitSuite(["compressor", "terminal", "recorder", "monitors", "system", "notifications", "memory", "plugins", "settings"]);
