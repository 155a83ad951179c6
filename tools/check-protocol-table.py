#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The documents' table of protocols against the program: every protocol that `dotrel-lcd --help`
lists for --protocol has a row in the table under "Every protocol and connection type" (in
docs/dotrel-lcd.md unless another document is named), and the table names no protocol the
program does not speak.

usage: tools/check-protocol-table.py DOTREL_LCD [DOCUMENT]
"""
import os
import re
import subprocess
import sys


def main():
    program = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs", "dotrel-lcd.md")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                               check=True).stdout
    flat = " ".join(help_text.split())
    listed = re.search(r"What the serial line speaks: ([^.]*)\.", flat)
    if not listed:
        print("--help lists no protocols", file=sys.stderr)
        return 1
    spoken = [name.strip() for name in listed.group(1).split(",")]

    text = open(readme, encoding="utf-8").read()
    section = text.split("### Every protocol and connection type", 1)
    if len(section) < 2:
        print(f"{readme}: no section 'Every protocol and connection type'", file=sys.stderr)
        return 1
    table = re.findall(r"^\| `([a-z0-9][a-z0-9-]*)` \|", section[1].split("\n#", 1)[0], re.M)

    missing = [name for name in spoken if name not in table]
    unknown = sorted(set(table) - set(spoken))
    for name in missing:
        print(f"{readme}: no row for --protocol {name}", file=sys.stderr)
    for name in unknown:
        print(f"{readme}: a row for {name}, which dotrel-lcd does not speak", file=sys.stderr)
    if missing or unknown:
        return 1
    print(f"{len(spoken)} protocols, each with its row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
