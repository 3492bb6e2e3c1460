// Which view draws which block type.
import type { ComponentType } from "react";
import { AudioBlock } from "./blocks/AudioBlock";
import { ButtonBlock } from "./blocks/ButtonBlock";
import { CalendarBlock } from "./blocks/CalendarBlock";
import { CalloutBlock } from "./blocks/CalloutBlock";
import { CardBlock } from "./blocks/CardBlock";
import { ChartBlock } from "./blocks/ChartBlock";
import { CodeBlock } from "./blocks/CodeBlock";
import { DashboardBlock } from "./blocks/DashboardBlock";
import { DiffBlock } from "./blocks/DiffBlock";
import { DividerBlock } from "./blocks/DividerBlock";
import { DocumentBlock } from "./blocks/DocumentBlock";
import { FormBlock } from "./blocks/FormBlock";
import { HeadingBlock } from "./blocks/HeadingBlock";
import { ImageBlock } from "./blocks/ImageBlock";
import { JsonBlock } from "./blocks/JsonBlock";
import { KpiBlock } from "./blocks/KpiBlock";
import { LinkBlock } from "./blocks/LinkBlock";
import { ListBlock } from "./blocks/ListBlock";
import { MapBlock } from "./blocks/MapBlock";
import { MarkdownBlock } from "./blocks/MarkdownBlock";
import { MathBlock } from "./blocks/MathBlock";
import { MemoryBlock } from "./blocks/MemoryBlock";
import { MermaidBlock } from "./blocks/MermaidBlock";
import { PluginBlock } from "./blocks/PluginBlock";
import { ProjectBlock } from "./blocks/ProjectBlock";
import { QuoteBlock } from "./blocks/QuoteBlock";
import { TableBlock } from "./blocks/TableBlock";
import { TerminalBlock } from "./blocks/TerminalBlock";
import { VideoBlock } from "./blocks/VideoBlock";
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
  VIDEO: VideoBlock,
  AUDIO: AudioBlock,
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
