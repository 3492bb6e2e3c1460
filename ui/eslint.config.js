// Lint for the front end: ESLint's and typescript-eslint's recommended rules
// and React's hook rules. Type-aware rules are left out: they make a run four
// times as long and mostly flag deliberate patterns (promises handed to event
// props, values put into strings).
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default defineConfig(
  // Built output, and the component runtime the preview build vendors into src.
  { ignores: ["dist/**", "dist-bridge/**", "src/registry/preview/generated/**"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A key is dropped from an object by destructuring it next to a rest element.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
);
