// The runtime of component previews, built into one classic script that
// each JSX/TSX preview document carries inline: React, its DOM renderer and
// the compiler, vendored and pinned, so no code from a content-delivery
// service runs unchecked. It runs only inside the preview server's sandboxed
// frames, never in the island.
import * as React from "react";
import * as ReactDOMClient from "react-dom/client";
import { transform } from "sucrase";

interface ComponentSource {
  code: string;
  lang: "jsx" | "tsx";
  name: string;
}

const MODULES: Record<string, unknown> = {
  react: React,
  "react/jsx-runtime": React,
  "react-dom": ReactDOMClient,
  "react-dom/client": ReactDOMClient,
};

function showMissing() {
  const p = document.createElement("p");
  p.style.color = "red";
  p.textContent = "No se encontró un componente para mostrar (exporta uno por defecto).";
  document.body.appendChild(p);
}

function run(source: ComponentSource) {
  const prelude =
    "const { useState, useEffect, useRef, useMemo, useCallback, useReducer, useContext, createContext, Fragment } = React;\n";
  const body = `${prelude}${source.code}\nreturn typeof __Default !== "undefined" ? __Default : typeof ${source.name} !== "undefined" ? ${source.name} : undefined;`;
  const compiled = transform(body, {
    transforms: source.lang === "tsx" ? ["jsx", "typescript", "imports"] : ["jsx", "imports"],
    jsxRuntime: "classic",
    production: true,
    filePath: source.lang === "tsx" ? "App.tsx" : "App.jsx",
  }).code;
  const require = (name: string) => {
    if (name in MODULES) return MODULES[name];
    throw new Error(`Módulo no disponible en la vista previa: ${name}`);
  };
  const exports = {};
  // The compiled component runs here, in the sandboxed frame only.
  const factory = new Function("React", "require", "exports", compiled) as (...args: unknown[]) => unknown;
  const component = factory(React, require, exports) as React.ComponentType | undefined;
  if (typeof component !== "function" && typeof component !== "object") return showMissing();
  const root = document.getElementById("root");
  if (root) ReactDOMClient.createRoot(root).render(React.createElement(component as React.ComponentType));
}

(window as unknown as { __vennoPreview: unknown }).__vennoPreview = { run };
