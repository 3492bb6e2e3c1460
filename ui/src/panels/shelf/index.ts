// Files held on the island: the store, the held-files pill, the panel and thumbnails.
export {
  shelfPaths,
  shelfUntil,
  transferQueue,
  holdOnShelf,
  addToShelf,
  removeFromShelf,
  clearShelf,
  minutesLeft,
  MAX_HELD,
  DEFAULT_SHELF_MINUTES,
} from "./shelfStore";
export { HeldFilesPill, type HeldFilesPillProps } from "./HeldFilesPill";
export { ShelfPanel, type ShelfPanelProps, type ShelfFrameProps } from "./ShelfPanel";
export { FileThumb, kindIcon, type FileThumbProps } from "./FileThumb";
