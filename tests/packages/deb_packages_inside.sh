#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by deb_packages.sh inside the fresh root, as root, with an empty environment: installs the
# packages in /tmp/check/debs and uses each as its users would, with nothing pointing at them.
set -euo pipefail
cd /tmp/check
fail() {
    echo "$*"
    exit 1
}
has() {
    grep -qx "$1" packages
}

# Fresh: nothing of Dotrel installed before ours.
leftovers=$(find /usr /etc /opt -iname '*dotrel*' 2>/dev/null | head -5)
[[ -z $leftovers ]] || fail "the root is not fresh, it already holds:"$'\n'"$leftovers"

if ! dpkg -i debs/*.deb >dpkg.log 2>&1; then
    cat dpkg.log
    fail "dpkg could not install the packages"
fi
dpkg-query -W -f='${Package} ${Status}\n' $(cat packages)

dotrel-render --help >/dev/null || fail "dotrel-render does not start"
test -r /usr/share/doc/dotrel-tools/examples/LCDd.conf

export QT_QPA_PLATFORM=offscreen

# The installed dotrel-avr runs a firmware compiled here: the first row of its 20x4 in the dump.
if has dotrel-avr; then
    avr-gcc -Os -mmcu=atmega328p -DF_CPU=16000000UL -o lcd8bit.elf firmware/lcd8bit.c
    dotrel-avr --headless --size 20x4 --stop-after 0.2 --dump avr.dump \
        --wiring RS=PB0,RW=PB1,E=PB2,D0=PD0,D1=PD1,D2=PD2,D3=PD3,D4=PD4,D5=PD5,D6=PD6,D7=PD7 \
        lcd8bit.elf || fail "dotrel-avr did not run the firmware"
    grep -qx "row 0 $(printf 'Dotrel on an AVR    ' | od -An -tx1 | tr -d ' \n')" avr.dump \
        || fail "dotrel-avr: the firmware's first row is not in the dump"
fi

if has python3-dotrel; then
    /usr/bin/python3 -c '
from PyQt6.QtWidgets import QApplication
import Dotrel
from Dotrel import TDotrel
app = QApplication([])
display = TDotrel()
display.LPrint(0, 0, "Packaged")
assert bytes(display.CharAt(x, 0) for x in range(8)) == b"Packaged"
print("python3: Dotrel from", Dotrel.__file__)
' || fail "python3 cannot use Dotrel"
fi

if has qml6-module-dotrel; then
    output=$(timeout 60 /usr/lib/qt6/bin/qml hello.qml 2>&1) || { echo "$output"; fail "qml failed"; }
    echo "$output"
    grep -q 'first cell 72, Hello from QML' <<<"$output" || fail "qml did not show the display"
fi

if has dotrel-designer-plugin; then
    # Where Designer looks: the designer directory of Qt's plugin path.
    /usr/bin/python3 -c '
from PyQt6.QtCore import QLibraryInfo, QPluginLoader
from PyQt6.QtWidgets import QApplication
app = QApplication([])
path = QLibraryInfo.path(QLibraryInfo.LibraryPath.PluginsPath) + "/designer/libdotreldesignerplugin.so"
loader = QPluginLoader(path)
assert loader.load(), loader.errorString()
plugin = loader.instance()
assert plugin is not None and plugin.metaObject().className() == "TDotrelDesignerPlugins", plugin.metaObject().className()
print("Designer plugin:", path)
' || fail "the Designer plugin does not load"
fi

# The example, through the CMake package and through pkg-config, from the system's own paths.
cmake -S hello -B build-hello -G Ninja >hello.log 2>&1 && cmake --build build-hello >>hello.log 2>&1 ||
    { cat hello.log; fail "examples/hello does not build with CMake"; }
output=$(build-hello/dotrel-hello --print)
echo "$output"
grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built through the CMake package printed the wrong text"

flags=$(pkg-config --cflags --libs dotrel)
echo "pkg-config: $flags"
# shellcheck disable=SC2086 # the flags are words
g++ -std=c++17 -fPIC hello/main.cpp -o hello-pc $flags
output=$(./hello-pc --print)
grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built through pkg-config printed the wrong text"
echo "all packages work in a fresh root"
