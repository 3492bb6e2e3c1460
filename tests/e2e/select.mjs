// Prints the test files that may hold a test named to match a pattern: those
// with a quoted text (a test's or suite's title among them) that matches.
// The pattern is read as node's --test-name-pattern reads it: a regular
// expression, or /regex/flags.
//   node select.mjs <pattern> <file>...
import { readFileSync } from "node:fs";

const [source, ...files] = process.argv.slice(2);
const written = /^\/(?<body>.*)\/(?<flags>[a-z]*)$/s.exec(source);
const pattern = new RegExp(written?.groups.body ?? source, written?.groups.flags ?? "");
const quoted = /"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`/g;

for (const file of files) {
  const texts = readFileSync(file, "utf8").match(quoted) ?? [];
  if (texts.some((text) => pattern.test(text.slice(1, -1)))) console.log(file);
}
