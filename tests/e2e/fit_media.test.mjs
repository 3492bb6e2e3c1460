// The panels of media, files and devices fit their boxes (see fit.mjs).
import { fitSuite } from "./fit.mjs";

fitSuite(["search", "music", "lyrics", "shelf", "transfer", "downloads", "clipboard", "audio", "connections"]);
