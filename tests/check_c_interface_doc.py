#!/usr/bin/env python3
"""Checks the reference page of the C interface against the public header: every function the
header declares (and nTimL) is named on the page; every px_*, PX_* or PELMARX_* name the page
names exists in the header; the table of the exports names each export once."""
import argparse
import re
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("--doc", required=True)
    a = ap.parse_args()
    header = open(a.header, encoding="latin-1").read()
    code = re.sub(r"/\*.*?\*/", "", header, flags=re.S)
    functions = set(re.findall(r"PELMARX_API\s+[^;{]*?PELMARX_CALL\s+(\w+)\s*\(", code))
    functions |= set(re.findall(r"PELMARX_API\s+extern\s+\w+\s+(\w+)\s*;", code))
    exports = {f for f in functions if not f.startswith("px_")}
    words = set(re.findall(r"\b\w+\b", header))
    doc = open(a.doc, encoding="utf-8").read()
    named = set()
    for span in re.findall(r"`([^`]+)`", doc):
        named |= set(re.findall(r"\b[A-Za-z_]\w*\b", span))
    problems = []
    for f in sorted(functions - named):
        problems.append(f"declared in the header, not on the page: {f}")
    for n in sorted(named):
        if n.endswith("_"):  # a family written with a wildcard, px_value_*
            continue
        if re.match(r"(px_|PX_|PELMARX_)", n):
            if n not in words:
                problems.append(f"named on the page, not in the header: {n}")
    table = doc[doc.find("| export | arguments | answer |"):]
    table = table[:table.find("\n\n")]
    rows = {}
    for line in table.splitlines()[2:]:
        first = line.split("|")[1]
        for n in re.findall(r"`(\w+)`", first):
            rows[n] = rows.get(n, 0) + 1
    for n in sorted(exports - {"nTimL"}):
        if rows.get(n, 0) != 1:
            problems.append(f"the table of the exports names {n} {rows.get(n, 0)} times")
    for n in sorted(set(rows) - exports):
        problems.append(f"the table of the exports names {n}, not an export of the header")
    for p in problems:
        print(p)
    print(f"check_c_interface_doc: {len(functions)} names of the header, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
