#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""tools/check-include-cycles.py on a made-up tree: circle/ holds a.cpp -> b.h -> a.h, which is
the circle a -> b -> a only once a header and its .cpp are one unit; line/ holds p.cpp -> p.h ->
q.h, which is none. The compile commands carry the output flags a build tree's do.

Usage: include_cycles_selftest.py CHECKER COMPILER"""

import json
import os
import subprocess
import sys
import tempfile

FILES = {
    "circle/a.cpp": '#include "b.h"\n',
    "circle/a.h": "#ifndef A_H\n#define A_H\nint a();\n#endif\n",
    "circle/b.h": '#ifndef B_H\n#define B_H\n#include "a.h"\n#endif\n',
    "line/p.cpp": '#include "p.h"\n#include <cstddef>\n',
    "line/p.h": '#ifndef P_H\n#define P_H\n#include "q.h"\n#endif\n',
    "line/q.h": "#ifndef Q_H\n#define Q_H\nint q();\n#endif\n",
}

# name, folders, exit code, what it prints
CASES = [
    ("circle", ["circle"], 1, "circle/a -> circle/b -> circle/a\n"),
    ("line", ["line"], 0, "no include circle in line (units 2, edges 1, translation units 1)\n"),
    ("each folder apart", ["line", "circle"], 1, "circle/a -> circle/b -> circle/a\n"),
]


def main(checker, compiler):
    failed = False
    with tempfile.TemporaryDirectory() as root:
        source = os.path.join(root, "source")
        build = os.path.join(root, "build")
        os.makedirs(build)
        for name, text in FILES.items():
            os.makedirs(os.path.join(source, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(source, name), "w") as f:
                f.write(text)
        commands = [{"directory": build, "file": os.path.join(source, name),
                     "command": "%s -O2 -o %s.o -MD -MT %s.o -MF %s.d -c %s"
                                % (compiler, name, name, name, os.path.join(source, name))}
                    for name in FILES if name.endswith(".cpp")]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(commands, f)
        for name, folders, code, printed in CASES:
            run = subprocess.run([sys.executable, checker, build, source] + folders,
                                 capture_output=True, text=True)
            if (run.returncode, run.stdout) != (code, printed):
                failed = True
                print("FAIL %s: exit %d, printed %r, stderr %r; wanted exit %d, %r"
                      % (name, run.returncode, run.stdout, run.stderr, code, printed))
        if os.listdir(build) != ["compile_commands.json"]:
            failed = True
            print("FAIL: the checker wrote into the build tree: %s" % sorted(os.listdir(build)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
