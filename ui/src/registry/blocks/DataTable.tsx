// A table to search, sort, page through, copy and export.
import { useMemo, useState } from "react";
import { copyText, saveGeneratedFile } from "../actions";
import { InlineText } from "../InlineText";
import { cellNumber, compareCells, toCsv, toTsv } from "./tableData";

const PAGE = 10;

export function DataTable({
  header,
  rows,
  aligns,
  loading = false,
}: {
  header: string[];
  rows: string[][];
  aligns?: string[];
  loading?: boolean;
}) {
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<{ col: number; dir: 1 | -1 } | null>(null);
  const [page, setPage] = useState(0);
  const [note, setNote] = useState("");
  const shown = useMemo(() => {
    const q = query.toLowerCase();
    let out = q ? rows.filter((r) => r.some((c) => c.toLowerCase().includes(q))) : rows;
    if (sort) out = [...out].sort((a, b) => sort.dir * compareCells(a[sort.col] ?? "", b[sort.col] ?? ""));
    return out;
  }, [rows, query, sort]);
  const pages = Math.max(1, Math.ceil(shown.length / PAGE));
  const current = Math.min(page, pages - 1);
  const cycleSort = (col: number) =>
    setSort((s) => (!s || s.col !== col ? { col, dir: 1 } : s.dir === 1 ? { col, dir: -1 } : null));
  // A column the separator marks centre or right keeps it; otherwise numbers go right.
  const align = (col: number, cell: string) =>
    aligns?.[col] === "center" || aligns?.[col] === "right"
      ? aligns[col]
      : cellNumber(cell) !== null
        ? "right"
        : "left";
  return (
    <div className="rich-card rich-table">
      {(rows.length > 6 || loading) && (
        <div className="rich-card-head">
          <input
            className="rich-search"
            placeholder="Buscar…"
            value={query}
            onChange={(e) => {
              setQuery(e.currentTarget.value);
              setPage(0);
            }}
          />
          <span>{shown.length} filas</span>
        </div>
      )}
      <div className="rich-table-scroll">
        <table>
          <thead>
            <tr>
              {header.map((h, k) => (
                <th key={k} onClick={() => cycleSort(k)} style={{ textAlign: (aligns?.[k] as "left") ?? "left" }}>
                  <InlineText text={h} />
                  {sort?.col === k ? (sort.dir === 1 ? " ▲" : " ▼") : ""}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {shown.slice(current * PAGE, current * PAGE + PAGE).map((r, i) => (
              <tr key={i}>
                {header.map((_, k) => (
                  <td key={k} style={{ textAlign: align(k, r[k] ?? "") as "left" }}>
                    <InlineText text={r[k] ?? ""} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="rich-card-foot">
        {pages > 1 && (
          <>
            <button type="button" className="rich-btn" onClick={() => setPage(Math.max(0, current - 1))}>
              ‹
            </button>
            <span>
              {current + 1} / {pages}
            </span>
            <button type="button" className="rich-btn" onClick={() => setPage(Math.min(pages - 1, current + 1))}>
              ›
            </button>
          </>
        )}
        <button
          type="button"
          className="rich-btn"
          onClick={() =>
            void copyText(toTsv(header, shown)).then(
              () => {
                setNote("Tabla copiada");
                setTimeout(() => setNote(""), 1600);
              },
              () => {},
            )
          }
        >
          Copiar (pegable en Excel)
        </button>
        <button
          type="button"
          className="rich-btn"
          onClick={() =>
            void saveGeneratedFile("tabla.csv", { text: toCsv(header, shown) }).then(
              () => setNote("CSV guardado"),
              (e) => setNote(String(e)),
            )
          }
        >
          Exportar CSV
        </button>
        {note && <span className="rich-note">{note}</span>}
      </div>
    </div>
  );
}
