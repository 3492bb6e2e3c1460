// @vitest-environment node
import { describe, expect, it } from "vitest";
import { baseName, dirName, extName, joinPath, lastParts, pathSeparator, splitPath } from "../../src/paths";

describe("paths", () => {
  it.each([
    ["C:\\Users\\ana\\foto.PNG", ["C:", "Users", "ana", "foto.PNG"], "foto.PNG", "C:\\Users\\ana", "png", "\\"],
    ["/home/ana/notas/a.md", ["home", "ana", "notas", "a.md"], "a.md", "/home/ana/notas", "md", "/"],
    ["/home/ana/Descargas/", ["home", "ana", "Descargas"], "Descargas", "/home/ana", "", "/"],
    ["C:\\a", ["C:", "a"], "a", "C:\\", "", "\\"],
    ["/a", ["a"], "a", "/", "", "/"],
    ["C:/mixed\\sep/x.tar.gz", ["C:", "mixed", "sep", "x.tar.gz"], "x.tar.gz", "C:/mixed\\sep", "gz", "/"],
    [".bashrc", [".bashrc"], ".bashrc", "", "", "/"],
    ["", [], "", "", "", "/"],
  ])("%j splits on both separators", (path, parts, base, dir, ext, sep) => {
    expect(splitPath(path)).toEqual(parts);
    expect(baseName(path)).toBe(base);
    expect(dirName(path)).toBe(dir);
    expect(extName(path)).toBe(ext);
    expect(pathSeparator(path)).toBe(sep);
  });

  it.each([
    ["C:\\Users\\ana", ["Descargas", "x.zip"], "C:\\Users\\ana\\Descargas\\x.zip"],
    ["/home/ana/", ["Venno AI"], "/home/ana/Venno AI"],
    ["/", ["tmp"], "/tmp"],
    ["C:", ["Vault"], "C:\\Vault"],
    ["", ["a"], "a"],
  ])("joins onto %j with the separator it already uses", (folder, names, joined) => {
    expect(joinPath(folder, ...names)).toBe(joined);
  });

  it("keeps the last parts of a path in its own form", () => {
    expect(lastParts("C:\\Users\\ana\\proyectos", 2)).toBe("ana\\proyectos");
    expect(lastParts("/home/ana/proyectos", 2)).toBe("ana/proyectos");
  });
});
