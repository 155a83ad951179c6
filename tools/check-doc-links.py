#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The documents' links: every relative link and image in README.md and docs/*.md names a file
or folder of the tree, and a link with `#anchor` into a Markdown file names one of its headings,
by GitHub's rule (lower case, spaces to '-', punctuation other than '-' and '_' dropped, a
repeated heading numbered -1, -2, ...). External links (http, https, mailto) are not fetched.

usage: tools/check-doc-links.py [ROOT]
"""
import glob
import os
import re
import sys
import urllib.parse

FENCE = re.compile(r"^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$", re.S | re.M)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+[\"'][^)]*[\"'])?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$", re.M)
HTML = re.compile(r"<(?:img|a|source)\b[^>]*?\b(?:src|href)=[\"']([^\"']+)[\"']", re.I)
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t#]*$", re.M)


def without_code(text):
    """The text with fenced blocks blanked (line numbers kept) and code spans removed."""
    text = FENCE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return CODE_SPAN.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def anchors(text):
    """The anchors GitHub gives the headings of a Markdown text."""
    text = FENCE.sub("", text)
    seen = {}
    result = set()
    for match in HEADING.finditer(text):
        title = match.group(2)
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", title)   # a link: its text
        title = re.sub(r"<[^>]+>", "", title)                       # HTML tags
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    documents = [os.path.join(root, "README.md")]
    documents += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    cache = {}

    def anchors_of(path):
        if path not in cache:
            cache[path] = anchors(open(path, encoding="utf-8").read())
        return cache[path]

    broken = []
    for document in documents:
        text = open(document, encoding="utf-8").read()
        plain = without_code(text)
        name = os.path.relpath(document, root)
        targets = []
        for pattern in (INLINE, REFERENCE, HTML):
            for match in pattern.finditer(plain):
                targets.append((plain.count("\n", 0, match.start()) + 1, match.group(1)))
        for line, target in sorted(targets):
            if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):
                continue        # http:, https:, mailto:: not fetched
            path, _, anchor = target.partition("#")
            path = urllib.parse.unquote(path)
            resolved = document if not path else os.path.normpath(
                os.path.join(root if path.startswith("/") else os.path.dirname(document),
                             path.lstrip("/")))
            if os.path.relpath(resolved, root).startswith(".."):
                broken.append(f"{name}:{line}: {target}: outside the tree")
            elif not os.path.exists(resolved):
                broken.append(f"{name}:{line}: {target}: no such file")
            elif anchor and resolved.endswith(".md") and os.path.isfile(resolved) \
                    and urllib.parse.unquote(anchor) not in anchors_of(resolved):
                broken.append(f"{name}:{line}: {target}: no heading "
                              f"'{anchor}' in {os.path.relpath(resolved, root)}")
    for message in broken:
        print(message, file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
