#!/usr/bin/env python3
"""The totals of a ctest run from its JUnit file (ctest --output-junit): prints
"<passed> <failed> <skipped> <cases>", where cases counts, in the tests' output, the GoogleTest cases
passed ("[  PASSED  ] N tests") and the lines "name: N passed, 0 failed" of the other test
programs, each test counted as one case when its output shows neither.
With --runs: one line per test, its name and the count of inputs a fuzz target ran."""
import re
import sys
import xml.etree.ElementTree as ET


def main():
    root = ET.parse(sys.argv[-1]).getroot()
    if "--runs" in sys.argv:
        for case in root.iter("testcase"):
            runs = re.findall(r"^Done (\d+) runs", case.findtext("system-out") or "", flags=re.M)
            print(case.get("name"), runs[-1] if runs else "?")
        return
    passed = failed = skipped = cases = 0
    for case in root.iter("testcase"):
        if case.find("skipped") is not None:
            skipped += 1
            continue
        if case.find("failure") is not None or case.get("status") not in (None, "run"):
            failed += 1
            continue
        passed += 1
        out = case.findtext("system-out") or ""
        counted = [int(n) for n in re.findall(r"\[  PASSED  \] (\d+) tests?", out)]
        counted += [int(n) for n in re.findall(r"^\w+: (\d+) passed, 0 failed", out, flags=re.M)]
        cases += sum(counted) if counted else 1
    print(passed, failed, skipped, cases)


if __name__ == "__main__":
    main()
