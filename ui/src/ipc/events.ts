// Names of the core's events the island follows.

export const events = {
  hover: "island://hover",
  cursor: "island://cursor",
  layout: "island://layout",
  foreground: "island://foreground",
  openPanel: "island://open-panel",
  outsideClick: "island://outside-click",
  media: "media://state",
  volume: "audio://volume",
  audioDevices: "audio://devices",
  privacy: "privacy://state",
  clipboard: "clipboard://changed",
  network: "network://changed",
} as const;

export const events2 = {
  transferState: "transfer://state",
  transferProgress: "transfer://progress",
  transferReceived: "transfer://received",
  transferClient: "transfer://client",
  transferExpired: "transfer://expired",
  downloadsDone: "downloads://done",
  downloadsProgress: "downloads://progress",
  downloadsChanged: "downloads://changed",
  compressProgress: "compress://progress",
  recorderState: "recorder://state",
  shelfDragEnd: "shelf://drag-end",
  updaterProgress: "updater://progress",
} as const;

/** Events named where they are used rather than in the tables above. */
export const FLUSH_EVENT = "island://flush";
export const DROP_EVENT = "island://drop";
export const VOICE_EVENT = "island://voice";
