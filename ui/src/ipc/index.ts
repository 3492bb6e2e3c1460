// The one road between the front end and the native core. The commands and
// events live in one module per area (island, media, transfer, ...); they are
// re-exported here for the tests that load the whole bridge at once.
export { inHost, invoke, earlyOrInvoke, listenEvent, errorText, OUTSIDE_HOST_ERROR } from "./host";
export type { VennoHost, Unlisten } from "./host";
export { aiApi } from "./ai";
export { appApi, appEvents } from "./app";
export { clipboardApi, clipboardEvents } from "./clipboard";
export { compressApi, compressEvents } from "./compress";
export { devicesApi, devicesEvents } from "./devices";
export { downloadsApi, downloadsEvents } from "./downloads";
export { filesApi, filesEvents } from "./files";
export { islandApi, islandEvents } from "./island";
export { mediaApi, mediaEvents } from "./media";
export { monitorsApi } from "./monitors";
export { pluginsApi } from "./plugins";
export { recorderApi, recorderEvents } from "./recorder";
export { settingsApi } from "./settings";
export { statusApi } from "./status";
export { tasksApi } from "./tasks";
export { terminalApi } from "./terminal";
export { transferApi, transferEvents } from "./transfer";
export { weatherApi } from "./weather";
export { storageMirror } from "./storageMirror";
export type * from "./types";
