// Every panel of the real island, opened from the hover bar on a 1920×1080
// desktop and shown as a fresh profile shows it, fits its box: nothing
// spills out of a box that does not scroll, no box built to scroll does so
// for a sliver, no single-line label breaks onto a second line, and every
// drop-down shows the whole of its chosen text. The
// panels are shared among a few test files (fit_*.test.mjs), each with an
// island of its own, so that none of them runs long on a slow machine.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { Island, makeDesktopProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

// Each panel with what shows once its fresh state has loaded: an element
// of it (`ready`), and the text that element must show when the element
// alone says too little (`shows`). The storage panel lists the machine's
// own drives, however many there are: its list may scroll by any amount.
// Ajustes keeps its section names in a column of a set width (`widths`,
// the whole box with its padding and line); a name longer than that column
// takes two lines in a button that grows (`wraps`).
const PANELS = [
  { id: "search", ready: ".search-hint" },
  { id: "music", ready: ".mp-nothing" },
  { id: "lyrics", ready: ".ly-empty" },
  { id: "shelf", ready: ".shelf-empty" },
  { id: "transfer", ready: ".xfer-idle" },
  { id: "downloads", ready: ".dl-message" },
  { id: "clipboard", ready: ".clip-list .empty-note" },
  { id: "audio", ready: ".status-device" },
  { id: "connections", ready: ".dev-row" },
  { id: "storage", ready: ".drive-card", machineList: true },
  { id: "cloud", ready: ".cloud-card" },
  { id: "camera", ready: '[data-row="mic"]' },
  { id: "clock", ready: ".clock-big" },
  { id: "calendar", ready: ".cal-grid" },
  { id: "weather", ready: ".weather-form" },
  { id: "tasks", ready: ".task-list .empty-note" },
  { id: "ai", ready: ".chat-tools" },
  { id: "translator", ready: ".tr-langs" },
  { id: "compressor", ready: ".comp-drop" },
  { id: "terminal", ready: ".term-cwd", shows: /\S/ },
  { id: "recorder", ready: ".recp-folder-name", shows: /Venno Recorder/ },
  { id: "monitors", ready: ".mon-form" },
  { id: "system", ready: ".process-row .status-value", shows: /\d/ },
  { id: "notifications", ready: ".notif-footer" },
  { id: "memory", ready: ".mem-path", shows: /\S/ },
  { id: "plugins", ready: ".plg-card" },
  { id: "settings", ready: ".set-body .set-row", wraps: ".set-nav-btn", widths: { ".set-nav": 158 } },
];

// In the page, the ready mark (a selector) and its text (a pattern): true
// once the panel shows it, nothing loads any more and the open animation
// has ended, so every box stands where it stays.
const SETTLED = String.raw`
  const [ready, shows] = args;
  const island = document.querySelector(".island");
  const host = document.querySelector(".panel-host");
  if (!host || island?.dataset.state !== "panel") return false;
  const mark = host.querySelector(ready);
  if (!mark || (shows && !new RegExp(shows).test(mark.textContent))) return false;
  if (host.querySelector('[aria-label="Cargando"], .loading-dots') || host.textContent.includes("Cargando…")) return false;
  // The view that faded in stands alone and at rest, as do the rows that
  // rise into the panel after it.
  const contents = document.querySelectorAll(".island-content");
  if (contents.length !== 1) return false;
  const atRest = (el) => {
    const s = getComputedStyle(el);
    return s.opacity === "1" && /^(none|matrix\(1, 0, 0, 1, 0, 0\))$/.test(s.transform) && /^(none|blur\(0px\))$/.test(s.filter);
  };
  if (![contents[0], ...host.querySelectorAll(".panel-item")].every(atRest)) return false;
  // Loops (a pulsing dot) never end; anything else still moving has to.
  if (document.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity))
    return false;
  const boxes = () =>
    JSON.stringify([island, ...host.querySelectorAll("*")].filter((el) => el instanceof HTMLElement).map((el) => {
      const r = el.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    }));
  const first = boxes();
  for (let i = 0; i < 3; i++) await new Promise((ok) => requestAnimationFrame(ok));
  return boxes() === first;
`;

// In the page: the faults of the open panel as texts, none when everything
// fits. With `anyScroll`, a box built to scroll may do so by any amount;
// the labels matching `wraps` may take two lines; each box matching a
// selector of `widths` is that wide.
const FIT_FAULTS = String.raw`
  const [anyScroll, wraps, widths] = args;
  const root = document.querySelector(".panel-host");
  if (!root) throw new Error("no panel is open");
  // Layout rounds to device pixels: a pixel either way is not a fault.
  const SLACK = 1;
  // A box built to scroll that would scroll for less than a row: its content
  // was meant to fit, and a scrollbar for a few pixels cuts its edge off.
  const SLIVER = 24;

  // The rules that ask for scrolling along each axis, from the page's own
  // style sheets. Computed styles cannot say it: a box that scrolls one way
  // computes "auto" the other way too.
  const asking = { x: [], y: [] };
  const collect = (rules) => {
    for (const rule of rules) {
      if (rule.style) {
        for (const axis of ["x", "y"]) {
          const value = rule.style.getPropertyValue("overflow-" + axis);
          if (value === "auto" || value === "scroll") asking[axis].push(rule.selectorText);
        }
      }
      if (rule.cssRules) collect(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) {
    try {
      collect(sheet.cssRules);
    } catch {
      // a sheet of another origin cannot be read; the page has none
    }
  }
  const scrolls = (el, axis) => {
    const inline = el.style?.getPropertyValue("overflow-" + axis);
    if (inline) return inline === "auto" || inline === "scroll";
    return asking[axis].some((selector) => {
      try {
        return el.matches(selector);
      } catch {
        return false;
      }
    });
  };

  const name = (el) => {
    let text = el.tagName.toLowerCase();
    if (el.id) text += "#" + el.id;
    for (const c of el.classList) text += "." + c;
    return text;
  };
  const path = (el) => {
    const parts = [];
    for (let at = el; at && at !== root.parentElement; at = at.parentElement) parts.unshift(name(at));
    return parts.slice(-4).join(" > ");
  };
  const shown = (el) => {
    if (!el.getClientRects().length) return false;
    const style = getComputedStyle(el);
    return style.visibility === "visible" && style.display !== "contents";
  };
  // Form controls and pictures lay out their own insides.
  const OWN_INSIDES = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION", "IFRAME", "CANVAS", "IMG", "VIDEO"]);

  const faults = [];
  for (const el of [root, ...root.querySelectorAll("*")]) {
    if (!(el instanceof HTMLElement) || OWN_INSIDES.has(el.tagName) || !shown(el)) continue;
    const style = getComputedStyle(el);
    if (style.display === "inline") continue; // its text is measured in the box it flows in
    const over = { x: el.scrollWidth - el.clientWidth, y: el.scrollHeight - el.clientHeight };
    for (const axis of ["x", "y"]) {
      if (over[axis] <= SLACK) continue;
      const size = axis === "x" ? "wide" : "high";
      const inBox = axis === "x" ? el.clientWidth : el.clientHeight;
      const content = axis === "x" ? el.scrollWidth : el.scrollHeight;
      if (scrolls(el, axis)) {
        if (!anyScroll && over[axis] < SLIVER) faults.push(path(el) + ": scrolls for " + over[axis] + " px (" + content + " px " + size + " in " + inBox + ")");
        continue;
      }
      // Text cut on purpose, with an ellipsis to say so.
      if (axis === "x" && style.textOverflow === "ellipsis" && style.overflowX !== "visible") continue;
      faults.push(path(el) + ": content " + content + " px " + size + " in a box of " + inBox);
    }
  }

  // The lines a piece of content takes: its boxes grouped by rows that do
  // not overlap.
  const lines = (rects) => {
    const rows = [];
    for (const r of [...rects].filter((r) => r.width > 0 && r.height > 0).sort((a, b) => a.top - b.top)) {
      const row = rows.find((w) => r.top < w.bottom - SLACK && r.bottom > w.top + SLACK);
      if (row) {
        row.top = Math.min(row.top, r.top);
        row.bottom = Math.max(row.bottom, r.bottom);
      } else rows.push({ top: r.top, bottom: r.bottom });
    }
    return rows.length;
  };
  const textRects = (node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return [...range.getClientRects()];
  };
  const texts = (el) => {
    const found = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode())
      if (node.data.trim() && shown(node.parentElement)) found.push(node);
    return found;
  };
  const quote = (el) => JSON.stringify(el.textContent.trim().replace(/\s+/g, " ").slice(0, 60));

  // Labels: the names on controls, tabs and titles, one line each.
  const LABELS = "button, [role=button], [role=tab], a, label, summary, th, h1, h2, h3, h4, h5, h6, .chip, .panel-title";
  for (const el of root.querySelectorAll(LABELS)) {
    if (!shown(el)) continue;
    const mayWrap = wraps && el.matches(wraps);
    const broken = texts(el).find((node) => lines(textRects(node)) > (mayWrap ? 2 : 1));
    if (broken) faults.push(path(el) + ": the label " + quote(el) + (mayWrap ? " takes more than two lines" : " wraps"));
    // One that may wrap grows to hold its lines: its whole text stands inside it.
    if (!mayWrap) continue;
    const box = el.getBoundingClientRect();
    const outside = texts(el)
      .flatMap(textRects)
      .some((r) => r.left < box.left - SLACK || r.right > box.right + SLACK || r.top < box.top - SLACK || r.bottom > box.bottom + SLACK);
    if (outside) faults.push(path(el) + ": the label " + quote(el) + " reaches past its box");
  }
  for (const [selector, width] of Object.entries(widths ?? {})) {
    for (const el of root.querySelectorAll(selector)) {
      const actual = el.getBoundingClientRect().width;
      if (Math.abs(actual - width) > 0.5) faults.push(path(el) + ": " + actual + " px wide, not " + width);
    }
  }
  // A drop-down draws only its chosen option, cut at its edge when too
  // narrow, and reports no overflow: a copy of it holding that option alone,
  // laid out beside it at its own width, shows how wide it needs to be.
  for (const select of root.querySelectorAll("select")) {
    const chosen = select.options[select.selectedIndex];
    if (!shown(select) || !chosen) continue;
    const probe = select.cloneNode(false);
    probe.append(chosen.cloneNode(true));
    for (const [property, value] of [["position", "absolute"], ["visibility", "hidden"], ["width", "auto"], ["min-width", "0"], ["max-width", "none"]])
      probe.style.setProperty(property, value, "important");
    select.after(probe);
    const needs = probe.getBoundingClientRect().width;
    probe.remove();
    const has = select.getBoundingClientRect().width;
    if (needs > has + SLACK) faults.push(path(select) + ": shows " + JSON.stringify(chosen.text) + " in " + has + " px, needs " + needs);
  }
  // A box that keeps its text on one line: its own text shares that line
  // with what stands beside it (a block inside it would push the text
  // under it). Rows made of blocks of their own are a layout, not a wrap.
  for (const el of root.querySelectorAll("*")) {
    if (!(el instanceof HTMLElement) || !shown(el) || !/^(nowrap|pre)$/.test(getComputedStyle(el).whiteSpace)) continue;
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.data.trim());
    if (!own.length) continue;
    const beside = [...el.children].filter(shown).map((c) => c.getBoundingClientRect());
    const count = lines([...own.flatMap(textRects), ...beside]);
    if (count > 1) faults.push(path(el) + ": " + quote(el) + " takes " + count + " lines in a single-line box");
  }
  return [...new Set(faults)];
`;

// The suite for the panels named (each one of PANELS), on an island of its own.
export function fitSuite(ids) {
  const unknown = ids.filter((id) => !PANELS.some((p) => p.id === id));
  if (unknown.length) throw new Error(`no such panel: ${unknown.join(", ")}`);
  let profile, island;
  before(async () => {
    profile = await makeDesktopProfile({ screen: "1920x1080" });
    island = await Island.start(profile);
  });
  after(async () => {
    if (island) await island.stop();
    else profile?.remove();
  });

  // By its own close button where it has one, else by Escape as a hand would.
  async function closePanel() {
    await island.execute(`const close = document.querySelector(".panel-host .panel-close");
      if (close) close.click();
      else window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
    await until(async () => !(await island.execute(`return !!document.querySelector(".panel-host")`)), "the panel closed");
  }

  describe("every panel fits its box", () => {
    for (const { id, ready, shows, machineList = false, wraps = "", widths = {} } of PANELS.filter((p) => ids.includes(p.id))) {
      test(id, async () => {
        await openPanel(island, id);
        let faults;
        try {
          await until(() => island.run(SETTLED, ready, shows?.source ?? ""), `the ${id} panel open and settled`, 60000);
          faults = await island.run(FIT_FAULTS, machineList, wraps, widths);
        } finally {
          await closePanel();
        }
        assert.deepEqual(faults, []);
      });
    }
  });
}
