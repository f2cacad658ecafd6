#!/usr/bin/env python3
"""Checks a benchmark run's settings files and prints one checksum of them all.

Every DRKANYO.INI below the folder must hold the repair key line exactly once, read in its own
encoding (UTF-16LE with a byte order mark, else code page 932). The checksum covers every file's
path and bytes, in path order, so two runs that wrote the same bytes print the same line.
Exits 1, naming how many files fail, when any does.
"""
import hashlib
import os
import sys

KEY_LINE = "Update201610/CorporateNo=1"


def text_of(data: bytes) -> str:
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    return data.decode("cp932")


def main() -> int:
    root = sys.argv[1]
    paths = []
    for folder, _, names in os.walk(root):
        paths.extend(os.path.join(folder, n) for n in names if n == "DRKANYO.INI")
    paths.sort()
    digest = hashlib.md5()
    bad = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        lines = text_of(data).splitlines()
        if sum(1 for line in lines if line == KEY_LINE) != 1:
            bad += 1
        digest.update(os.path.relpath(path, root).encode() + b"\0" + data)
    if bad:
        print(f"bench: {bad} files without the key exactly once", file=sys.stderr)
        return 1
    print(f"{len(paths)} {digest.hexdigest()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
