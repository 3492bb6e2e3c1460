// Tables from Markdown or from csv/tsv fences.
import { InvalidBlock } from "../InvalidBlock";
import type { BlockViewProps } from "../types";
import { DataTable } from "./DataTable";
import { splitDelimited } from "./tableData";

export function TableBlock({ block }: BlockViewProps) {
  if (Array.isArray(block.meta.header)) {
    return (
      <DataTable
        header={block.meta.header as string[]}
        rows={(block.meta.rows as string[][]) ?? []}
        aligns={block.meta.aligns as string[]}
      />
    );
  }
  const all = splitDelimited(block.content, String(block.meta.lang ?? ""));
  if (!all.length || !all[0].length)
    return <InvalidBlock what="la tabla" error="no hay columnas" raw={block.content} />;
  return <DataTable header={all[0]} rows={all.slice(1)} loading={block.state === "loading"} />;
}
