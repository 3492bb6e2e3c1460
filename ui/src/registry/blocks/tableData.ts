// Delimited text, numbers as tables read them, sorting and CSV export.

export function splitDelimited(text: string, lang: string): string[][] {
  const firstLine = text.split("\n", 1)[0] ?? "";
  let delimiter = ",";
  if (lang === "tsv" || firstLine.includes("\t")) delimiter = "\t";
  else if (firstLine.split(";").length > firstLine.split(",").length) delimiter = ";";
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\r") continue;
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === delimiter) {
      row.push(cell);
      cell = "";
    } else if (c === "\n") {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = "";
    } else cell += c;
  }
  row.push(cell);
  rows.push(row);
  return rows.filter((r) => r.some((c) => c.trim() !== ""));
}

/** A table cell read as a number ("1.200,5 €" is 1200.5), or null. */
export function cellNumber(cell: string): number | null {
  let t = cell.replace(/[%€$\s]/g, "");
  t = t.replace(/\.(?=\d{3}(?:\D|$))/g, "");
  t = t.replace(",", ".");
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

const collator = new Intl.Collator("es", { numeric: true });

export function compareCells(a: string, b: string): number {
  const x = cellNumber(a);
  const y = cellNumber(b);
  if (x !== null && y !== null) return x - y;
  return collator.compare(a, b);
}

function csvCell(cell: string): string {
  return /[",;\n\r]/.test(cell) ? '"' + cell.replace(/"/g, '""') + '"' : cell;
}

export function toCsv(header: string[], rows: string[][]): string {
  return "\ufeff" + [header, ...rows].map((r) => r.map(csvCell).join(",")).join("\r\n");
}

export function toTsv(header: string[], rows: string[][]): string {
  return [header, ...rows].map((r) => r.join("\t")).join("\n");
}
