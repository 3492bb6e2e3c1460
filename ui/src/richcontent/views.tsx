// Which view draws which block type.
import type { ComponentType } from "react";
import { CalendarBlock, FormBlock, MapBlock, MemoryBlock, PluginBlock } from "./ActionBlocks";
import { ChartBlock, DashboardBlock, KpiBlock } from "./ChartBlocks";
import { CodeBlock } from "./CodeBlock";
import { DocumentBlock, ImageBlock, LinkBlock, MediaBlock } from "./MediaBlocks";
import { MermaidBlock } from "./MermaidBlock";
import { ProjectBlock } from "./ProjectBlock";
import { ButtonBlock, CardBlock, DiffBlock, JsonBlock, TerminalBlock } from "./SmallBlocks";
import { TableBlock } from "./TableBlock";
import {
  CalloutBlock,
  DividerBlock,
  HeadingBlock,
  ListBlock,
  MarkdownBlock,
  MathBlock,
  QuoteBlock,
} from "./TextBlocks";
import type { BlockType, BlockViewProps } from "./types";

const VIEWS: Record<BlockType, ComponentType<BlockViewProps>> = {
  MARKDOWN: MarkdownBlock,
  HEADING: HeadingBlock,
  DIVIDER: DividerBlock,
  QUOTE: QuoteBlock,
  NOTE: CalloutBlock,
  WARNING: CalloutBlock,
  ERROR: CalloutBlock,
  SUCCESS: CalloutBlock,
  LIST: ListBlock,
  CHECKLIST: ListBlock,
  MATH: MathBlock,
  CODE: CodeBlock,
  PROJECT: ProjectBlock,
  TABLE: TableBlock,
  CHART: ChartBlock,
  KPI: KpiBlock,
  DASHBOARD: DashboardBlock,
  JSON: JsonBlock,
  DIFF: DiffBlock,
  TERMINAL: TerminalBlock,
  MERMAID: MermaidBlock,
  IMAGE: ImageBlock,
  IMAGE_GALLERY: ImageBlock,
  VIDEO: MediaBlock,
  AUDIO: MediaBlock,
  PDF: DocumentBlock,
  DOCUMENT: DocumentBlock,
  SPREADSHEET: DocumentBlock,
  PRESENTATION: DocumentBlock,
  FILE: DocumentBlock,
  LINK: LinkBlock,
  BUTTON: ButtonBlock,
  FORM: FormBlock,
  CALENDAR: CalendarBlock,
  MAP: MapBlock,
  CARD: CardBlock,
  PLUGIN: PluginBlock,
  MEMORY: MemoryBlock,
};

export function viewOf(type: BlockType): ComponentType<BlockViewProps> {
  return VIEWS[type];
}
