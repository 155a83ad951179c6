#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix and imports the Python package from there, with
# nothing but PYTHONPATH naming the package's directory: the module must find libdotrel by its
# run path, the one installed beside it and not the build tree's.
set -euo pipefail
build=$1
source=$2
python=$3
site_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../tests/as_user.sh
source "$source/tests/as_user.sh"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
site="$work/prefix/$site_dir"
test -f "$site/Dotrel/__init__.py"
test -f "$site/uDotrel.py"
test -f "$site/Dotrel/__init__.pyi"
test -f "$site/Dotrel/py.typed"
test -f "$site/uDotrel-stubs/__init__.pyi"
test -f "$site/dotrel_pytest/plugin.py"

cd "$work"
as_user QT_QPA_PLATFORM=offscreen PYTHONPATH="$site" PREFIX="$work/prefix" "$python" -c '
import os
from PyQt6.QtWidgets import QApplication
from Dotrel import TDotrel
from uDotrel import TDotrel as FromShim
app = QApplication([])
d = TDotrel()
d.LPrint(0, 0, "Installed")
assert bytes(d.CharAt(x, 0) for x in range(9)) == b"Installed"
assert FromShim is TDotrel
import threading
raised = []
def from_worker():
    try:
        d.SetLCDColumns(20)
    except RuntimeError as error:
        raised.append(error)
worker = threading.Thread(target=from_worker)
worker.start()
worker.join()
assert raised and d.LCDColumns() == 16, "a call from another thread got through"
libs = {line.split()[-1] for line in open("/proc/self/maps") if "libdotrel.so" in line}
assert libs and all(lib.startswith(os.environ["PREFIX"] + "/") for lib in libs), libs
print("Dotrel from", os.path.dirname(__import__("Dotrel").__file__), "with", *libs)
'

# The example, as docs/python.md runs it.
output=$(as_user QT_QPA_PLATFORM=offscreen PYTHONPATH="$site" \
    "$python" "$source/examples/python/clock.py" --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output"

# A luma.lcd program on the installed package, through its I2C stand-in, headless.
output=$(as_user QT_QPA_PLATFORM=offscreen PYTHONPATH="$site" \
    "$python" "$source/examples/python/luma_backpack.py" --save "$work/lcd.png")
test -s "$work/lcd.png"
echo "$output"
grep -q '^|No Pi needed    |$' <<<"$output"

# The pytest plugin, found through the installed package's entry point with no conftest.
# Read whole before it is searched: grep -q would leave early, and pytest's last writes would fail.
help=$(as_user PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -p no:cacheprovider --help)
grep -q -- '--dotrel-update' <<<"$help"

# The installed type stubs, as mypy reads them from the package's site directory.
as_user QT_QPA_PLATFORM=offscreen PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 \
    "$python" "$source/python/tests/test_stubs.py"
