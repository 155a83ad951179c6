#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The documents' code blocks that show a file of the project whole: each follows a line
`<!-- file: PATH -->` and must hold exactly that file. Without --update, says which differ and
exits 1 if any does; with --update, copies the files into the documents.

Each document named must hold such blocks. Without documents: README.md and docs/*.md, those
that hold any (and at least one must).

usage: tools/readme-snippets.py [--update] [DOCUMENT...]
"""
import glob
import os
import re
import sys

MARK = re.compile(r"<!-- file: (\S+) -->\n```[^\n]*\n(.*?)^```\n", re.S | re.M)


def check(document, root, update, named):
    """Whether the document's copies are the files (after --update, always)."""
    text = open(document, encoding="utf-8").read()
    name = document if named else os.path.relpath(document, root)
    stale = []

    def replace(match):
        path, shown = match.group(1), match.group(2)
        actual = open(os.path.join(root, path), encoding="utf-8").read()
        if shown != actual:
            stale.append(path)
        fence = match.group(0).split("\n", 2)[1]
        return f"<!-- file: {path} -->\n{fence}\n{actual}```\n"

    new = MARK.sub(replace, text)
    if update:
        if new != text:
            open(document, "w", encoding="utf-8").write(new)
        return True
    update_command = "tools/readme-snippets.py --update" + (f" {document}" if named else "")
    for path in stale:
        print(f"{name}: the block of {path} differs from the file; "
              f"{update_command} copies it", file=sys.stderr)
    return not stale


def main():
    update = "--update" in sys.argv[1:]
    named = [a for a in sys.argv[1:] if a != "--update"]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if named:
        documents = named
        for document in documents:
            if not MARK.search(open(document, encoding="utf-8").read()):
                print(f"{document}: no blocks marked with <!-- file: PATH -->", file=sys.stderr)
                return 1
    else:
        candidates = [os.path.join(root, "README.md")]
        candidates += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
        documents = [d for d in candidates if MARK.search(open(d, encoding="utf-8").read())]
        if not documents:
            print("README.md and docs/*.md: no blocks marked with <!-- file: PATH -->",
                  file=sys.stderr)
            return 1
    results = [check(document, root, update, bool(named)) for document in documents]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
