import { beforeEach, describe, expect, it } from "vitest";
import {
  buildResults,
  evaluateExpression,
  matchScore,
  pushRecent,
  readRecents,
  RECENT_KEY,
  webSearchUrl,
} from "../../src/panels/search/searchLogic";
import { freshPage } from "../support/page";

describe("matchScore", () => {
  it.each([
    ["Terminal", "terminal", 100],
    ["Terminal", "ter", 80 - 0.8],
    ["Visual Studio Code", "code", 60],
    ["my-cool_app.x", "app", 60],
    ["Visual Studio Code", "vsc", 50],
    ["Firefox", "ref", 40],
    ["Firefox", "ffx", 20],
    ["Firefox", "zz", -1],
    ["Anything", "", 0],
  ])("%s for %s gives %d", (name, q, score) => {
    expect(matchScore(name, q)).toBeCloseTo(score, 10);
  });
});

describe("evaluateExpression", () => {
  it.each([
    ["2+2", "4"],
    ["1/3", "0.3333333333"],
    ["1,5*2", "3"],
    ["50%*200", "100"],
    ["2^3^2", "512"],
    ["-2^2", "4"],
    ["2*-3", "-6"],
    ["(1+2)*3", "9"],
    ["10 - 4 / 2", "8"],
    ["(50)%*10", "5"],
    ["0.1+0.2", "0.3"],
  ])("%s = %s", (text, value) => {
    expect(evaluateExpression(text)).toBe(value);
  });

  it.each([["12"], ["(1+2"], ["1/0"], ["abc+1"], ["+"], ["1+"], ["2**3"], [".5+1"], ["1−2"]])(
    "%s gives no value",
    (text) => {
      expect(evaluateExpression(text)).toBeNull();
    },
  );

  it("gives no value for input nested too deep, without throwing", () => {
    const deep = "(".repeat(10_000) + "1+1" + ")".repeat(10_000);
    expect(() => evaluateExpression(deep)).not.toThrow();
    expect(evaluateExpression(deep)).toBeNull();
    expect(evaluateExpression("-".repeat(10_000) + "1+1")).toBeNull();
  });
});

const modules = [
  { id: "search", name: "Buscar apps" },
  { id: "terminal", name: "Terminal" },
  { id: "music", name: "Música" },
];

describe("buildResults", () => {
  it("has nothing until the app list arrives", () => {
    expect(buildResults("ter", null, [], modules)).toEqual([]);
  });

  it("puts the calculator first and the web row last", () => {
    const rows = buildResults("2+2", [], [], modules);
    expect(rows[0]).toEqual({ type: "calc", value: "4", score: 200 });
    expect(rows[rows.length - 1]).toEqual({ type: "web", q: "2+2" });
  });

  it("ranks the application Terminal above the module Terminal for ter", () => {
    const rows = buildResults("ter", [{ id: "term.desktop", name: "Terminal" }], [], modules);
    expect(rows.map((r) => r.type)).toEqual(["app", "module", "web"]);
    expect(rows[0]).toMatchObject({ score: 80 - 0.8 });
    expect(rows[1]).toMatchObject({ id: "terminal", score: 80 - 0.8 - 5 });
  });

  it("keeps weak matches unless three strong ones exist, and at most nine", () => {
    const apps = [
      { id: "a", name: "Codec" },
      { id: "b", name: "Code" },
      { id: "c", name: "xcxoxdxe" },
    ];
    expect(buildResults("code", apps, [], []).map((r) => (r.type === "app" ? r.id : r.type))).toEqual([
      "b",
      "a",
      "c",
      "web",
    ]);
    const strong = [...apps, { id: "d", name: "My Code" }];
    expect(buildResults("code", strong, [], []).map((r) => (r.type === "app" ? r.id : r.type))).toEqual([
      "b",
      "a",
      "d",
      "web",
    ]);
    const many = Array.from({ length: 20 }, (_, i) => ({ id: `x${i}`, name: `Note ${i}` }));
    expect(buildResults("note", many, [], [])).toHaveLength(10);
  });

  it("lifts recent apps by 15 and lists recents still installed for an empty text", () => {
    const apps = [
      { id: "a", name: "Alpha tool" },
      { id: "b", name: "Beta tool" },
    ];
    const rows = buildResults("tool", apps, ["b"], []);
    expect(rows[0]).toMatchObject({ id: "b", score: 75 });
    const recents = Array.from({ length: 12 }, (_, i) => `r${i}`);
    const installed = recents.map((id) => ({ id, name: id }));
    expect(buildResults("  ", installed, ["gone", ...recents], []).map((r) => (r.type === "app" ? r.id : ""))).toEqual(
      recents.slice(0, 8),
    );
  });
});

describe("recents", () => {
  beforeEach(() => freshPage());

  it("moves a launched id first, keeps twelve and stores them; unreadable storage gives none", () => {
    let list: string[] = [];
    for (let i = 0; i < 14; i++) list = pushRecent(list, `app${i}`);
    expect(list).toHaveLength(12);
    expect(list[0]).toBe("app13");
    expect(pushRecent(list, "app13")).toEqual(list);
    expect(pushRecent(list, "app5")[0]).toBe("app5");
    expect(JSON.parse(localStorage.getItem(RECENT_KEY)!)[0]).toBe("app5");
    localStorage.setItem(RECENT_KEY, "{broken");
    expect(readRecents()).toEqual([]);
  });

  it("searches the web with the text percent-encoded", () => {
    expect(webSearchUrl("a&b c%")).toBe("https://www.google.com/search?q=a%26b%20c%25");
  });
});
