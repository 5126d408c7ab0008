#!/usr/bin/env python3
"""Checks that the export list (.def) equals the exports declared in the public header,
and that the built library exports every one of them under its undecorated name."""
import argparse
import re
import subprocess
import sys


# The library's own exports, under their exact names: the 21 operations, the
# class-initialisation entry, and the exported variable.
LIBRARY_EXPORTS = [
    "PelmarxClassInit", "InitStd", "RinStd", "NStr", "Codice1", "IvaCod2Ali", "Sconto",
    "FCosto", "BRec", "URec", "BMRec", "BFile", "UFile", "ACLock", "LogG", "LogCle",
    "Warning", "Warning2", "Conferma", "Error", "StdMsg", "NoAcro",
]


def header_exports(path):
    text = open(path, encoding="latin-1").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    names = set(re.findall(r"PELMARX_API\s+[^;{]*?PELMARX_CALL\s+(\w+)\s*\(", text))
    names |= set(re.findall(r"PELMARX_API\s+extern\s+\w+\s+(\w+)\s*;", text))
    return names


def def_exports(path):
    names, data = set(), set()
    in_exports = False
    for line in open(path, encoding="latin-1"):
        line = line.split(";")[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
            continue
        if in_exports:
            name = re.split(r"[\s=@]", line)[0]
            names.add(name)
            if line.endswith("DATA"):
                data.add(name)
    return names, data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("--def", dest="deffile", required=True)
    ap.add_argument("--so")
    ap.add_argument("--dll")
    a = ap.parse_args()
    problems = []
    header = header_exports(a.header)
    listed, data = def_exports(a.deffile)
    for n in LIBRARY_EXPORTS + ["nTimL"]:
        if n not in header:
            problems.append(f"not declared in the header: {n}")
    for n in sorted(header - listed):
        problems.append(f"declared in the header, missing from the .def: {n}")
    for n in sorted(listed - header):
        problems.append(f"listed in the .def, not declared in the header: {n}")
    if data != {"nTimL"}:
        problems.append(f"exported data should be nTimL alone, is {sorted(data)}")
    if a.so:
        out = subprocess.run(["nm", "-D", "--defined-only", a.so], capture_output=True,
                             text=True, check=True).stdout
        found = {l.split()[-1]: l.split()[-2] for l in out.splitlines() if len(l.split()) >= 3}
        for n in sorted(header):
            if n not in found:
                problems.append(f"not exported by {a.so}: {n}")
        if found.get("nTimL") not in ("D", "B"):
            problems.append("nTimL is not exported as data")
    if a.dll:
        out = subprocess.run(["i686-w64-mingw32-objdump", "-p", a.dll], capture_output=True,
                             text=True, check=True).stdout
        table = out[out.find("[Ordinal/Name Pointer] Table"):]
        exported = set(re.findall(r"\]\s+(\S+)\s*$", table, flags=re.M))
        for n in sorted(header):
            if n not in exported:
                problems.append(f"not exported by {a.dll}: {n}")
        # nTimL is data: its address lies in a section of data, not of code.
        m = re.search(r"\[\s*(\d+)\] nTimL\s*$", table, flags=re.M)
        base = re.search(r"^ImageBase\s+([0-9a-fA-F]+)", out, flags=re.M)
        if m and base:
            rvas = dict(re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-fA-F]+) Export RVA",
                                   out, flags=re.M))
            rva = int(rvas.get(m.group(1), "0"), 16)
            heads = subprocess.run(["i686-w64-mingw32-objdump", "-h", a.dll], capture_output=True,
                                   text=True, check=True).stdout
            section = None
            for name, size, vma in re.findall(
                    r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s+([0-9a-fA-F]+)", heads, flags=re.M):
                start = int(vma, 16) - int(base.group(1), 16)
                if start <= rva < start + int(size, 16):
                    section = name
            if section not in (".data", ".bss"):
                problems.append(f"nTimL is not exported as data (its address lies in {section})")
        else:
            problems.append("nTimL not found in the export table")
        decorated = [n for n in exported if "@" in n]
        if decorated:
            problems.append(f"decorated export names: {decorated}")
    for p in problems:
        print(p)
    print(f"check_exports: {len(header)} exports checked ({len(LIBRARY_EXPORTS)} operations "
          f"of the library and nTimL among them), {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
