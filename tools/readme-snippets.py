#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The README's code blocks that show a file of the project whole: each follows a line
`<!-- file: PATH -->` and must hold exactly that file. Without arguments, says which differ and
exits 1 if any does; with --update, copies the files into the README.

usage: tools/readme-snippets.py [--update] [README]
"""
import os
import re
import sys

MARK = re.compile(r"<!-- file: (\S+) -->\n```[^\n]*\n(.*?)^```\n", re.S | re.M)


def main():
    update = "--update" in sys.argv[1:]
    paths = [a for a in sys.argv[1:] if a != "--update"]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = paths[0] if paths else os.path.join(root, "README.md")
    text = open(readme, encoding="utf-8").read()
    stale = []

    def replace(match):
        path, shown = match.group(1), match.group(2)
        actual = open(os.path.join(root, path), encoding="utf-8").read()
        if shown != actual:
            stale.append(path)
        fence = match.group(0).split("\n", 2)[1]
        return f"<!-- file: {path} -->\n{fence}\n{actual}```\n"

    new = MARK.sub(replace, text)
    if not MARK.search(text):
        print(f"{readme}: no blocks marked with <!-- file: PATH -->", file=sys.stderr)
        return 1
    if update:
        if new != text:
            open(readme, "w", encoding="utf-8").write(new)
        return 0
    update_command = "tools/readme-snippets.py --update" + (f" {paths[0]}" if paths else "")
    for path in stale:
        print(f"{readme}: the block of {path} differs from the file; "
              f"{update_command} copies it", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
