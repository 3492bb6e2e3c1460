// The block record of the rich-content renderer and the actions its host is handed.

export type BlockType =
  | "MARKDOWN"
  | "HEADING"
  | "DIVIDER"
  | "QUOTE"
  | "NOTE"
  | "WARNING"
  | "ERROR"
  | "SUCCESS"
  | "TABLE"
  | "LIST"
  | "CHECKLIST"
  | "IMAGE"
  | "IMAGE_GALLERY"
  | "VIDEO"
  | "AUDIO"
  | "PDF"
  | "DOCUMENT"
  | "SPREADSHEET"
  | "PRESENTATION"
  | "FILE"
  | "LINK"
  | "MATH"
  | "CODE"
  | "PROJECT"
  | "MERMAID"
  | "CHART"
  | "KPI"
  | "DASHBOARD"
  | "JSON"
  | "DIFF"
  | "TERMINAL"
  | "BUTTON"
  | "FORM"
  | "CALENDAR"
  | "MAP"
  | "PLUGIN"
  | "CARD"
  | "MEMORY";

export type BlockState = "ready" | "loading";

export interface ContentBlock {
  id: string;
  type: BlockType;
  content: string;
  meta: Record<string, unknown>;
  state: BlockState;
}

export interface ListItem {
  text: string;
  children: ListItem[];
  checked?: boolean;
}

export interface ProjectFileBlock {
  path: string;
  lang: string;
  content: string;
  loading: boolean;
}

export interface BlockActions {
  /**
   * The text becomes a new user message of the chat (later, when a request
   * is pending); answers whether it went into the conversation.
   */
  send(text: string): Promise<boolean>;
  /** Opens a panel by id. */
  open(id: string): void;
}

/** What the host hands every block view. */
export interface BlockViewProps {
  block: ContentBlock;
  actions: BlockActions;
}

export const noActions: BlockActions = { send: async () => false, open: () => {} };
