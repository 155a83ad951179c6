#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every source file of the repository says its licence in its first lines.

usage: tools/check-licence-lines.py [REPOSITORY]

reuse lint accepts the folder-wide .reuse/dep5 for any file; source files are copied out one by
one, so each also carries its own SPDX-License-Identifier line. Data (pictures, corpora,
recordings, Markdown) is covered by .reuse/dep5 alone.

Everything is MIT but what links GPL simavr, dotrel-avr (avr/) and its benchmark
(bench/bench_avr.cpp), which is GPL-3.0-or-later; each file says the licence of its place.
"""
import pathlib
import subprocess
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".c", ".py", ".pyi", ".sh", ".qml", ".sip", ".cmake", ".in", ".ui",
                   ".html", ".qss", ".toml", ".supp"}
SOURCE_NAMES = {"CMakeLists.txt", "run", ".gitignore"}
HEAD_LINES = 5
GPL_FOLDERS = ("avr/", "bench/bench_avr.cpp")


def licence_of(name):
    return "GPL-3.0-or-later" if name.startswith(GPL_FOLDERS) else "MIT"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode().split("\0")
    missing = []
    wrong = []
    for name in filter(None, listed):
        path = root / name
        if path.suffix not in SOURCE_SUFFIXES and path.name not in SOURCE_NAMES:
            continue
        if not path.is_file():
            continue
        with path.open(encoding="utf-8", errors="replace") as source:
            head = [source.readline() for _ in range(HEAD_LINES)]
        found = [(line.split("SPDX-License-Identifier:", 1)[1].split() or [""])[0] for line in head
                 if "SPDX-License-Identifier:" in line]
        if not found:
            missing.append(name)
        elif found[0] != licence_of(name):
            wrong.append((name, found[0]))
    for name in missing:
        print(f"{name}: no SPDX-License-Identifier in its first {HEAD_LINES} lines")
    for name, licence in wrong:
        print(f"{name}: SPDX-License-Identifier {licence}, but its folder is {licence_of(name)}")
    return 1 if missing or wrong else 0


if __name__ == "__main__":
    sys.exit(main())
