// The rich-content renderer of replies and notes, and the notes operations.
export { RichMessage } from "./RichMessage";
export { parseRichText, MAX_RICH_CHARS } from "./parse";
export { parseInline } from "./inline";
export { safeUrl } from "./safeUrl";
export { parseLenientJson } from "./lenientJson";
export {
  saveGeneratedFile,
  fetchToDownloads,
  saveProjectZip,
  copyText,
  decideBlockAction,
  type ActionDecision,
  type ButtonItem,
} from "./actions";
export type { ContentBlock, BlockActions, BlockType, ListItem } from "./types";
export * from "./notes";
