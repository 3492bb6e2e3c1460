// The block grammar: a reply or a note cut into typed blocks. Lines are read
// once from the top; every rule looks at a line (and at most its neighbour)
// before anything else is scanned, so a long reply parses in linear time.
import { DOCUMENT_KINDS, FENCE_KINDS, isPreviewable, languageOf, languageOfFile, linkedKind } from "./grammar";
import { safeUrl } from "./safeUrl";
import type { BlockType, ContentBlock, ListItem, ProjectFileBlock } from "./types";

export const MAX_RICH_CHARS = 400_000;

type Draft = Omit<ContentBlock, "id">;

const FENCE = /^\s*(`{3,}|~{3,})([^\s`]*)\s*(.*)$/;
const PATH_LIKE = /^[A-Za-z0-9_./\\-]+\.\w+$/;
const FILE_ATTRIBUTE = /\b(?:title|file|filename)=(?:"([^"]*)"|'([^']*)'|(\S+))/;
const FILE_COMMENT = /^\s*(?:\/\/|#|<!--)\s*(?:file|archivo|filename)\s*:\s*([^\s>]+?)\s*(?:-->)?\s*$/i;
const HEADING = /^(#{1,4})\s+(.+)$/;
const DIVIDER = /^(?:-{3,}|\*{3,}|_{3,})$/;
const CALLOUT = /^\[!(NOTE|TIP|INFO|WARNING|CAUTION|IMPORTANT|ERROR|DANGER|SUCCESS)\]\s*/i;
const TABLE_SEPARATOR = /^\s*\|?\s*:?-{2,}:?\s*(?:\|\s*:?-{2,}:?\s*)*\|?\s*$/;
const LIST_ITEM = /^([ \t]*)([-*+•]|\d+[.)])\s+(.*)$/;
const CHECK = /^\[([ xX])\](?:\s+|$)/;
const IMAGE_LINE = /^!\[([^\]]*)\]\(\s*([^\s)]+)(?:\s+(?:"[^"]*"|'[^']*'))?\s*\)$/;
const LINK_LINE = /^\[([^\]]*)\]\(\s*(\S+?)\s*\)$/;
const ANGLE_URL = /^<(https:\/\/[^\s>]+)>$/i;
const BARE_URL = /^https:\/\/\S+$/i;

const CALLOUT_TYPES: Record<string, BlockType> = {
  note: "NOTE",
  tip: "NOTE",
  info: "NOTE",
  warning: "WARNING",
  caution: "WARNING",
  important: "WARNING",
  error: "ERROR",
  danger: "ERROR",
  success: "SUCCESS",
};

function indentOf(prefix: string): number {
  let n = 0;
  for (const c of prefix) n += c === "\t" ? 2 : 1;
  return n;
}

function splitCells(line: string): string[] {
  let t = line.trim();
  if (t.startsWith("|")) t = t.slice(1);
  if (t.endsWith("|")) t = t.slice(0, -1);
  return t.split("|").map((c) => c.trim());
}

function alignOf(cell: string): "left" | "center" | "right" {
  const start = cell.startsWith(":");
  const end = cell.endsWith(":");
  return start && end ? "center" : end ? "right" : "left";
}

function decodeName(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment; // a malformed escape keeps the name as written
  }
}

function documentName(url: string, label: string): string {
  if (label) return label;
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    // kept as written
  }
  const cut = path.split("?")[0];
  return decodeName(cut.slice(cut.lastIndexOf("/") + 1));
}

/** The address of a link line, and its label, or null. */
function linkLine(trimmed: string): { url: string; label: string } | null {
  let m = LINK_LINE.exec(trimmed);
  let raw: string;
  let label = "";
  if (m) {
    raw = m[2];
    label = m[1];
  } else if ((m = ANGLE_URL.exec(trimmed))) {
    raw = m[1];
  } else if (BARE_URL.test(trimmed)) {
    raw = trimmed;
  } else {
    return null;
  }
  const url = safeUrl(raw);
  return url ? { url, label } : null;
}

interface Fence {
  char: string;
  count: number;
  info: string;
  rest: string;
}

function fenceOf(line: string): Fence | null {
  const c = line.charCodeAt(line.search(/\S/));
  if (c !== 96 && c !== 126) return null; // ` or ~
  const m = FENCE.exec(line);
  if (!m) return null;
  return { char: m[1][0], count: m[1].length, info: m[2], rest: m[3].trim() };
}

function closesFence(line: string, fence: Fence): boolean {
  const t = line.trim();
  if (t.length < fence.count) return false;
  for (let i = 0; i < t.length; i++) {
    const ch = t[i];
    if (i < fence.count ? ch !== fence.char : ch !== "`" && ch !== "~") return false;
  }
  return true;
}

function buildList(lines: string[]): { items: ListItem[]; ordered: boolean; checklist: boolean } {
  const root: ListItem[] = [];
  const open: { indent: number; item: ListItem }[] = [];
  let ordered = false;
  let checklist = false;
  let first = true;
  for (const line of lines) {
    const m = LIST_ITEM.exec(line);
    if (!m) {
      const last = open[open.length - 1];
      if (last) last.item.text += " " + line.trim();
      continue;
    }
    if (first) ordered = /\d/.test(m[2][0]);
    first = false;
    const indent = indentOf(m[1]);
    while (open.length && open[open.length - 1].indent >= indent) open.pop();
    const text = m[3];
    const item: ListItem = { text, children: [] };
    const check = CHECK.exec(text);
    if (check) {
      item.checked = check[1] !== " ";
      item.text = text.slice(check[0].length);
      checklist = true;
    }
    (open.length ? open[open.length - 1].item.children : root).push(item);
    open.push({ indent, item });
  }
  return { items: root, ordered, checklist };
}

export function parseRichText(input: string, streaming = false): ContentBlock[] {
  const text = input.length > MAX_RICH_CHARS ? input.slice(0, MAX_RICH_CHARS) : input;
  const lines = text.replace(/\r/g, "").split("\n");
  const blocks: Draft[] = [];
  let paragraph: string[] = [];
  const closeParagraph = () => {
    if (paragraph.length) blocks.push({ type: "MARKDOWN", content: paragraph.join("\n"), meta: {}, state: "ready" });
    paragraph = [];
  };
  const push = (block: Draft) => {
    closeParagraph();
    blocks.push(block);
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const trimmed = line.trim();
    if (trimmed === "") {
      closeParagraph();
      i++;
      continue;
    }
    const first = trimmed[0];

    // 1. fences
    const fence = first === "`" || first === "~" ? fenceOf(line) : null;
    if (fence) {
      i = readFence(lines, i, fence, streaming, push);
      continue;
    }

    // 2. display math
    if (trimmed.startsWith("$$")) {
      if (trimmed.length > 4 && trimmed.endsWith("$$") && trimmed.slice(2, -2).trim()) {
        push({ type: "MATH", content: trimmed.slice(2, -2).trim(), meta: {}, state: "ready" });
        i++;
        continue;
      }
      const parts = [trimmed.slice(2)];
      let j = i + 1;
      let closed = false;
      for (; j < lines.length; j++) {
        const t = lines[j].trim();
        if (t.endsWith("$$")) {
          parts.push(t.slice(0, -2));
          closed = true;
          break;
        }
        parts.push(lines[j]);
      }
      push({
        type: "MATH",
        content: parts.join("\n").trim(),
        meta: {},
        state: !closed && streaming ? "loading" : "ready",
      });
      i = j + 1;
      continue;
    }

    // 3. headings
    if (first === "#") {
      const m = HEADING.exec(trimmed);
      if (m) {
        push({ type: "HEADING", content: m[2].trim(), meta: { level: m[1].length }, state: "ready" });
        i++;
        continue;
      }
    }

    // 4. dividers
    if ((first === "-" || first === "*" || first === "_") && DIVIDER.test(trimmed)) {
      push({ type: "DIVIDER", content: "", meta: {}, state: "ready" });
      i++;
      continue;
    }

    // 5. quotes and callouts
    if (first === ">") {
      const quoted: string[] = [];
      while (i < lines.length) {
        const t = lines[i].trim();
        if (!t.startsWith(">")) break;
        quoted.push(t.slice(t[1] === " " ? 2 : 1));
        i++;
      }
      const marker = CALLOUT.exec(quoted[0]);
      if (marker) {
        const kind = marker[1].toLowerCase();
        const body = [quoted[0].slice(marker[0].length), ...quoted.slice(1)].filter((l) => l.trim() !== "");
        push({ type: CALLOUT_TYPES[kind], content: body.join("\n"), meta: { kind }, state: "ready" });
      } else {
        push({ type: "QUOTE", content: quoted.join("\n"), meta: {}, state: "ready" });
      }
      continue;
    }

    // 6. tables
    if (
      line.includes("|") &&
      i + 1 < lines.length &&
      lines[i + 1].includes("|") &&
      TABLE_SEPARATOR.test(lines[i + 1])
    ) {
      const header = splitCells(line);
      const aligns = splitCells(lines[i + 1]).map(alignOf);
      const raw = [line, lines[i + 1]];
      const rows: string[][] = [];
      let j = i + 2;
      for (; j < lines.length && lines[j].includes("|") && lines[j].trim() !== ""; j++) {
        raw.push(lines[j]);
        rows.push(splitCells(lines[j]));
      }
      push({ type: "TABLE", content: raw.join("\n"), meta: { header, rows, aligns }, state: "ready" });
      i = j;
      continue;
    }

    // 7. lists
    if (LIST_ITEM.test(line)) {
      const listLines = [line];
      let j = i + 1;
      for (; j < lines.length; j++) {
        const l = lines[j];
        if (l.trim() === "") break;
        if (LIST_ITEM.test(l) || /^(?: {2,}|\t)/.test(l)) listLines.push(l);
        else break;
      }
      const { items, ordered, checklist } = buildList(listLines);
      push({
        type: checklist ? "CHECKLIST" : "LIST",
        content: listLines.join("\n"),
        meta: { items, ordered },
        state: "ready",
      });
      i = j;
      continue;
    }

    // 8. images
    if (first === "!") {
      const m = IMAGE_LINE.exec(trimmed);
      if (m) {
        const images = [{ alt: m[1], src: safeUrl(m[2], true) ?? "" }];
        const raw = [trimmed];
        let j = i + 1;
        for (;;) {
          let k = j;
          if (k < lines.length && lines[k].trim() === "") k++; // one blank line between images
          const next = k < lines.length ? IMAGE_LINE.exec(lines[k].trim()) : null;
          if (!next) break;
          images.push({ alt: next[1], src: safeUrl(next[2], true) ?? "" });
          raw.push(lines[k].trim());
          j = k + 1;
        }
        if (images.length === 1) {
          const [image] = images;
          push({ type: "IMAGE", content: image.src, meta: { alt: image.alt, invalid: !image.src }, state: "ready" });
        } else {
          push({
            type: "IMAGE_GALLERY",
            content: raw.join("\n"),
            meta: { images: images.filter((im) => im.src) },
            state: "ready",
          });
        }
        i = j;
        continue;
      }
    }

    // 9. link lines
    if (first === "[" || first === "<" || first === "h" || first === "H") {
      const link = linkLine(trimmed);
      if (link) {
        const kind = linkedKind(link.url);
        const meta: Record<string, unknown> = { label: link.label };
        if (DOCUMENT_KINDS.has(kind)) meta.name = documentName(link.url, link.label);
        push({ type: kind, content: link.url, meta, state: "ready" });
        i++;
        continue;
      }
    }

    // 10. paragraph text
    paragraph.push(line);
    i++;
  }
  closeParagraph();
  return finish(blocks);
}

function readFence(lines: string[], start: number, fence: Fence, streaming: boolean, push: (b: Draft) => void): number {
  const info = fence.info;
  let langWord = info;
  let filename = "";
  const colon = info.indexOf(":");
  if (colon >= 0) {
    langWord = info.slice(0, colon);
    filename = info.slice(colon + 1);
  } else {
    const attribute = FILE_ATTRIBUTE.exec(fence.rest);
    if (attribute) filename = attribute[1] ?? attribute[2] ?? attribute[3] ?? "";
    else if (PATH_LIKE.test(fence.rest)) filename = fence.rest;
  }
  const keyword = langWord.toLowerCase();
  const kind = FENCE_KINDS[keyword];
  if (!kind && colon < 0 && PATH_LIKE.test(info)) {
    filename = info;
    langWord = "";
  }

  const opensJson = kind !== undefined && (fence.rest.startsWith("[") || fence.rest.startsWith("{"));
  const marker = fence.char.repeat(fence.count);
  if (opensJson && fence.rest.endsWith(marker) && fence.rest.length >= marker.length) {
    const content = fence.rest
      .slice(0, fence.rest.length - marker.length)
      .replace(/[`~]+$/, "")
      .trim();
    push({ type: kind, content, meta: { lang: keyword }, state: "ready" });
    return start + 1;
  }

  const body: string[] = opensJson ? [fence.rest] : [];
  let j = start + 1;
  let closed = false;
  for (; j < lines.length; j++) {
    if (closesFence(lines[j], fence)) {
      closed = true;
      break;
    }
    body.push(lines[j]);
  }
  if (!filename && !kind && body.length) {
    const comment = FILE_COMMENT.exec(body[0]);
    if (comment) {
      filename = comment[1];
      body.shift();
    }
  }
  const state = !closed && streaming ? "loading" : "ready";
  const content = body.join("\n");
  if (kind) {
    push({ type: kind, content, meta: { lang: keyword }, state });
  } else {
    const lang = langWord ? languageOf(langWord) : filename ? languageOfFile(filename) : "";
    push({
      type: "CODE",
      content,
      meta: { lang, filename: filename || undefined, previewable: isPreviewable(lang) },
      state,
    });
  }
  return closed ? j + 1 : j;
}

function finish(drafts: Draft[]): ContentBlock[] {
  const named = drafts.filter((b) => b.type === "CODE" && b.meta.filename);
  let out: Draft[] = drafts;
  if (named.length >= 2) {
    const files: ProjectFileBlock[] = named.map((b) => ({
      path: b.meta.filename as string,
      lang: b.meta.lang as string,
      content: b.content,
      loading: b.state === "loading",
    }));
    const project: Draft = {
      type: "PROJECT",
      content: "",
      meta: { files },
      state: files.some((f) => f.loading) ? "loading" : "ready",
    };
    const firstAt = drafts.indexOf(named[0]);
    const set = new Set(named);
    out = [];
    drafts.forEach((b, k) => {
      if (k === firstAt) out.push(project);
      else if (!set.has(b)) out.push(b);
    });
  } else {
    const html = drafts.find((b) => b.type === "CODE" && b.meta.lang === "html");
    if (html) {
      const css: string[] = [];
      const js: string[] = [];
      for (const b of drafts) {
        if (b.type !== "CODE") continue;
        if (b.meta.lang === "css" || b.meta.lang === "scss") css.push(b.content);
        else if (b.meta.lang === "javascript") js.push(b.content);
      }
      html.meta = { ...html.meta, siblingCss: css, siblingJs: js };
    }
  }
  return out.map((b, k) => ({ id: `${k}-${b.type}`, ...b }));
}
