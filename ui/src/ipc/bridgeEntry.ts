// Entry of the bridge script the core embeds and injects into the top frame
// at document start, after putting this run's token in place of the
// placeholder. Built on its own (vite.bridge.config.ts) as one classic script
// that leaves nothing on the window but the bridge itself.
import { installBridge } from "./bridge";
import { BRIDGE_HANDLER, EARLY_CALLS, TOKEN_PLACEHOLDER } from "./protocol";

installBridge(window, TOKEN_PLACEHOLDER, BRIDGE_HANDLER, EARLY_CALLS);
