// The one road between the front end and the native core.
export { inHost, invoke, earlyOrInvoke, listenEvent, errorText, OUTSIDE_HOST_ERROR } from "./host";
export type { VennoHost, Unlisten } from "./host";
export { api, api2 } from "./commands";
export { events, events2, FLUSH_EVENT, DROP_EVENT, VOICE_EVENT } from "./events";
export { storageMirror } from "./storageMirror";
export type * from "./types";
