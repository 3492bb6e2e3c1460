"""Adds up the cases of every suite (GoogleTest XML, Vitest and node JSON
reports) and prints one closing line: "tests: N passed, N failed"."""
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

results = pathlib.Path(sys.argv[1])
passed = failed = skipped = 0
rows = []

for xml in sorted((results / "gtest").glob("*.xml")):
    root = ET.parse(xml).getroot()
    p = f = s = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            f += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            s += 1
        else:
            p += 1
    rows.append((xml.stem, p, f, s))

for report in sorted(results.glob("*.report.json")):
    data = json.loads(report.read_text())
    rows.append((report.name.removesuffix(".report.json"), data.get("passed", 0),
                 data.get("failed", 0), data.get("skipped", 0)))

for name, p, f, s in rows:
    passed, failed, skipped = passed + p, failed + f, skipped + s
    print(f"  {name:<28} {p:>5} passed {f:>4} failed {s:>4} skipped")

# A suite that crashed before writing its report must not look green.
for rc in sorted(results.glob("*.rc")):
    if rc.read_text().strip() != "0" and not any(f for _, _, f, _ in rows):
        failed += 1
        print(f"  {rc.stem:<28} exited with {rc.read_text().strip()}")

print(f"tests: {passed} passed, {failed} failed, {skipped} skipped")
sys.exit(1 if failed else 0)
