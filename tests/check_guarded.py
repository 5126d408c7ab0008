#!/usr/bin/env python3
"""Checks that every extern "C" function the library defines goes through the one guard:
either a function-try-block closed by PX_GUARD_END / PX_GUARD_END_VOID (library/frame/guard.h),
or, for the library's exports, a body whose first statement runs through entry() or entryVoid()
(library/frame/startup.h), directly or through a helper of the same file that does. It also
checks that every function the public header declares is defined, guarded, once."""
import argparse
import pathlib
import re
import sys

DEFINITION = re.compile(r"PELMARX_API\s+[^;{}]*?PELMARX_CALL\s+(\w+)\s*\(([^;{}]*?)\)\s*(try\s*)?\{")
ENTRY = re.compile(r"^\s*(return\s+)?(px::frame::)?(entry|entryVoid)\s*\(")
CALL = re.compile(r"^\s*(return\s+)?(\w+)\s*\(")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def body_end(text, open_brace):
    """The index just after the brace that closes the one at open_brace."""
    depth = 0
    i = open_brace
    while i < len(text):
        c = text[i]
        if c in "\"'":  # skip literals
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    raise ValueError("unbalanced braces")


def helpers_through_entry(text):
    """Names of the file's helper templates and functions whose body starts with entry()."""
    names = set()
    for m in re.finditer(r"\b(\w+)\s*\([^;{}()]*(\([^()]*\)[^;{}()]*)*\)\s*\{", text):
        start = m.end()
        end = body_end(text, start - 1)
        if ENTRY.match(text[start:end]):
            names.add(m.group(1))
    return names


def header_functions(path):
    text = strip_comments(open(path, encoding="latin-1").read())
    return set(re.findall(r"PELMARX_API\s+[^;{]*?PELMARX_CALL\s+(\w+)\s*\(", text))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("sources", nargs="+")
    a = ap.parse_args()
    problems, defined = [], {}
    for source in a.sources:
        text = strip_comments(open(source, encoding="latin-1").read())
        helpers = helpers_through_entry(text)
        for m in DEFINITION.finditer(text):
            name = m.group(1)
            defined.setdefault(name, []).append(source)
            end = body_end(text, m.end() - 1)
            body = text[m.end():end - 1]
            if m.group(3):
                if not re.match(r"\s*PX_GUARD_END(_VOID\b|\s*\()", text[end:]):
                    problems.append(f"{source}: {name}: its try block is not closed by PX_GUARD_END")
                continue
            call = CALL.match(body)
            if ENTRY.match(body) or (call and call.group(2) in helpers):
                continue
            problems.append(f"{source}: {name}: not guarded (write it as a try block closed by "
                            f"PX_GUARD_END, or run its body through entry())")
    for name in sorted(header_functions(a.header)):
        where = defined.get(name, [])
        if len(where) != 1:
            problems.append(f"{name}: declared in the header, defined {len(where)} times")
    for p in problems:
        print(p)
    print(f"check_guarded: {sum(len(v) for v in defined.values())} definitions checked, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
