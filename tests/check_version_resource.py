#!/usr/bin/env python3
"""Reads the version of a Windows executable or DLL from the file itself: the image version in
the PE header, and the VERSIONINFO resource (the fixed file and product version, the Italian
string table with its file description, file and product version and original file name).
Fails when any of them differs from the version expected."""
import argparse
import re
import struct
import sys


def utf16_value(data, key):
    """The text that follows a key of the string table (None when the key is missing)."""
    k = (key + "\0").encode("utf-16-le")
    at = data.find(k)
    if at < 0:
        return None
    i = at + len(k)
    while i % 4:  # the value starts on a 32-bit boundary
        i += 1
    end = i
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[i:end].decode("utf-16-le")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--file", required=True)
    ap.add_argument("--version", required=True, help="major.minor.patch")
    ap.add_argument("--original", required=True, help="the original file name expected")
    a = ap.parse_args()
    data = open(a.file, "rb").read()
    want = [int(x) for x in a.version.split(".")] + [0]
    problems = []

    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        print(f"{a.file}: not a PE file")
        return 1
    image = struct.unpack_from("<HH", data, pe + 24 + 44)
    if list(image) != want[:2]:
        problems.append(f"image version {image[0]}.{image[1]}, expected {want[0]}.{want[1]}")

    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        problems.append("no version resource")
    else:
        fms, fls, pms, pls = struct.unpack_from("<IIII", data, fixed + 8)
        for what, ms, ls in (("file", fms, fls), ("product", pms, pls)):
            got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
            if got != want:
                problems.append(f"fixed {what} version {got}, expected {want}")
        if "041004E4".encode("utf-16-le") not in data:
            problems.append("no Italian (0410, code page 1252) string table")
        expected = {"FileVersion": a.version, "ProductVersion": a.version,
                    "OriginalFilename": a.original}
        for key, value in expected.items():
            got = utf16_value(data, key)
            if got != value:
                problems.append(f"{key} is {got!r}, expected {value!r}")
        description = utf16_value(data, "FileDescription") or ""
        if not re.search(r"\w{3}", description):
            problems.append("no file description")
        else:
            print(f"{a.file}: {description!r}")
    for p in problems:
        print(f"{a.file}: {p}")
    print(f"check_version_resource: {a.file} version {a.version}, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
