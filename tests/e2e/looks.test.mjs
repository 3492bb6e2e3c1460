// How the real web view draws the island: its shadow in every theme, the
// controls the engine draws itself (selects, buttons) readable on the dark
// panels, and emoji in colour, each panel opened from the hover bar as a user
// does.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { contrast, drawnPixels, meanColour } from "./drawn.mjs";
import { Island, makeDesktopProfile, until } from "./harness.mjs";
import { openPanel } from "./panels.mjs";

let island, profile;

before(async () => {
  profile = await makeDesktopProfile();
  island = await Island.start(profile);
  await until(() => island.execute("return window.__VENNO_TEST__.settings.getSnapshot().ready"), "the stored settings");
});
after(async () => {
  if (island) await island.stop();
  else profile?.remove();
});

const THEMES = ["black", "liquid", "appcolors", "minimal", "custom"];

async function useTheme(id) {
  await island.execute(
    "window.__VENNO_TEST__.settings.update((s) => ({ ...s, theme: { ...s.theme, id: arguments[0] } }))",
    id,
  );
  await until(
    () => island.execute("return document.documentElement.classList.contains(arguments[0])", `theme-${id}`),
    `the ${id} theme applied`,
  );
}

test("the island casts its shadow in every theme", async () => {
  const shadows = {};
  for (const id of THEMES) {
    await useTheme(id);
    shadows[id] = await island.execute("return getComputedStyle(document.querySelector('.island')).boxShadow");
  }
  for (const id of THEMES) assert.notEqual(shadows[id], "none", `${id}: ${shadows[id]}`);
  await useTheme("black");
});

// Every visible control `selector` finds in the open panel: what it says,
// whether it is the chosen one, its text colour and its look as the page's
// style gives it, and the colour the screen shows for it (its mean, text
// included: thin text moves it little).
async function controls(selector) {
  const found = await island.execute(
    `return [...document.querySelectorAll(arguments[0])]
       .map((e, index) => {
         const s = getComputedStyle(e);
         const look = [s.backgroundColor, s.color, s.fontFamily, s.fontSize, s.borderRadius, s.borderStyle];
         return { index, visible: e.getClientRects().length > 0, look: look.join(" | "),
                  name: e.getAttribute("aria-label") || e.labels?.[0]?.textContent || e.textContent.trim(),
                  on: e.classList.contains("on"), color: s.color.match(/\\d+(\\.\\d+)?/g).map(Number) };
       })`,
    selector,
  );
  const shown = found.filter((c) => c.visible);
  for (const c of shown) c.shown = meanColour(await drawnPixels(island, selector, c.index));
  return shown;
}

// The open panel: a panel frame, or the settings panel, which has its own.
const PANEL = [".panel-frame", ".set-panel"];
const inPanel = (css) => PANEL.map((p) => `${p} ${css}`).join(", ");

const panelOpen = () => island.execute("return !!document.querySelector(arguments[0])", PANEL.join(", "));

async function closePanel() {
  await island.execute("document.querySelector(arguments[0])?.click()", inPanel('[aria-label="Cerrar"]'));
  await until(async () => !(await panelOpen()), "the panel closed");
}

async function open(id, prepare = []) {
  await openPanel(island, id);
  await until(panelOpen, `the ${id} panel`);
  // Buttons that show more of the panel, pressed by their text.
  for (const text of prepare) {
    await until(
      () =>
        island.execute(
          `const b = [...document.querySelectorAll(arguments[1])].find((e) => e.textContent.trim() === arguments[0]);
           b?.click();
           return !!b;`,
          text,
          inPanel("button"),
        ),
      `the "${text}" button`,
    );
  }
}

test("every select is drawn dark with readable text", async () => {
  // [panel, buttons to press first, how many selects it then shows]
  const panels = [
    ["transfer", [], 1],
    ["translator", [], 3],
    ["compressor", ["B · Optimizar imagen/vídeo"], 2],
    ["recorder", ["Ventana"], 5],
    ["monitors", ["Servidores VPS (0)"], 1],
    ["settings", ["Apariencia"], 1],
    ["settings", ["Acerca de"], 1],
  ];
  const unreadable = [];
  for (const [id, prepare, count] of panels) {
    await open(id, prepare);
    const selects = inPanel("select");
    await until(
      () => island.execute("return document.querySelectorAll(arguments[0]).length === arguments[1]", selects, count),
      `${count} selects in ${id}`,
    );
    for (const s of await controls(selects)) {
      const ratio = contrast(s.color, s.shown);
      if (ratio < 4.5) unreadable.push(`${id} «${s.name}»: text ${s.color} on ${s.shown} (${ratio.toFixed(2)}:1)`);
    }
    await closePanel();
  }
  assert.deepEqual(unreadable, []);
});

test("the terminal's shell tabs are drawn as the compressor's tabs, readable", async () => {
  const tabs = async (id, selector) => {
    await open(id);
    const found = await controls(selector);
    await closePanel();
    return found;
  };
  const terminal = await tabs("terminal", ".panel-frame .tabs > button");
  const compressor = await tabs("compressor", ".panel-frame .tabs > button");
  assert.deepEqual(terminal.map((t) => t.name), ["PowerShell", "CMD"]);
  for (const t of terminal) {
    const ratio = contrast(t.color, t.shown);
    assert.ok(ratio >= 4.5, `«${t.name}»: text ${t.color} on ${t.shown} (${ratio.toFixed(2)}:1)`);
    const like = compressor.find((c) => c.on === t.on);
    assert.equal(t.look, like.look, `«${t.name}» ${t.on ? "chosen" : "not chosen"}`);
  }
});

test("an emoji in a panel is drawn in colour, from the system's emoji font", async () => {
  const font = execFileSync("fc-match", ["--format", "%{family[0]}:%{color}", "emoji"], { encoding: "utf8" });
  assert.match(font, /:True$/, `fontconfig's emoji font is «${font}»`);
  await open("calendar");
  await island.execute(
    `const probe = document.createElement("span");
     probe.id = "emoji-probe";
     probe.textContent = "\u{1F600}";
     probe.style.cssText = "align-self: flex-start; font-size: 32px; line-height: 1; color: #fff";
     document.querySelector(".cal-list").prepend(probe);`,
  );
  const { data } = await drawnPixels(island, "#emoji-probe");
  await island.execute("document.getElementById('emoji-probe').remove()");
  await closePanel();
  // A missing glyph is a white box; the face is yellow.
  let coloured = 0;
  for (let i = 0; i < data.length; i += 3) {
    const pixel = data.subarray(i, i + 3);
    if (Math.max(...pixel) - Math.min(...pixel) > 80) coloured++;
  }
  assert.ok(coloured > data.length / 3 / 20, `${coloured} coloured pixels of ${data.length / 3}`);
});
