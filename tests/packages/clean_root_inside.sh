#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by clean_root.sh inside a clean Debian 12 root, as root, with an empty environment: installs
# the packages in /root/check/debs with apt, which fetches what they depend on from Debian, then
# uses each as its users would. What a user adds to use them (qml, man, a compiler) comes after,
# so that it cannot stand in for a dependency of ours. Without recommended packages: what ours
# need has to be among their dependencies, not come along as something another package recommends.
set -euo pipefail
cd /root/check
fail() {
    echo "FAIL: $*"
    exit 1
}
step() {
    echo "== [$SECONDS s] $*"
}
apt_install() {
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" >apt.log 2>&1; then
        cat apt.log
        fail "apt-get cannot install $*"
    fi
    grep -E '^(Need to get|[0-9]+ upgraded)' apt.log || true
}
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
# Run with nothing in the environment but what names the offscreen platform.
offscreen() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}

packages=()
for deb in debs/*.deb; do
    packages+=("$(dpkg-deb -f "$deb" Package)")
done
has() {
    [[ " ${packages[*]} " == *" $1 "* ]]
}
leftovers=$(find /usr /etc /opt -iname '*dotrel*' 2>/dev/null | head -5)
[[ -z $leftovers ]] || fail "the root is not clean, it already holds:"$'\n'"$leftovers"

step "apt-get update"
DEBIAN_FRONTEND=noninteractive apt-get update -q >apt.log 2>&1 || { cat apt.log; fail "apt-get update"; }
step "apt-get install ./debs/*.deb: ${packages[*]}"
apt_install ./debs/*.deb
for package in "${packages[@]}"; do
    installed "$package" || fail "$package is not installed"
done

if has libdotrel1; then
    for library in $(dpkg -L libdotrel1 | grep '\.so\.1$'); do
        ! ldd "$library" | grep 'not found' || fail "$library misses libraries"
    done
fi

if has dotrel-tools; then
    step "dotrel-tools"
    offscreen dotrel-lcd --version | grep -q dotrel || fail "dotrel-lcd --version"
    offscreen dotrel-render --version | grep -q dotrel || fail "dotrel-render --version"
    offscreen dotrel-render -o hello.png Hello || fail "dotrel-render cannot draw"
    [[ $(head -c 8 hello.png | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "dotrel-render wrote no PNG"
    # On a free port of the loopback address: the root shares the host's network.
    offscreen dotrel-lcd --headless --background --listen 127.0.0.1:0 --pid-file lcd.pid ||
        fail "dotrel-lcd --headless --background does not come up"
    pid=$(cat lcd.pid)
    kill -0 "$pid" || fail "dotrel-lcd is not running after its start"
    kill "$pid"
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null || fail "dotrel-lcd does not end on SIGTERM"
    [[ ! -e lcd.pid ]] || fail "dotrel-lcd left its pid file"
    for example in LCDd.conf LCDd-mtxorb.conf LCDd-lcterm.conf lcd4linux.conf; do
        [[ -r /usr/share/doc/dotrel-tools/examples/$example ]] || fail "no example $example"
    done
    echo "dotrel-lcd and dotrel-render run"
fi

if has python3-dotrel; then
    step "python3-dotrel"
    offscreen python3 -c '
from PyQt6.QtWidgets import QApplication
import Dotrel
from Dotrel import TDotrel
app = QApplication([])
display = TDotrel()
display.LPrint(0, 0, "Packaged")
assert bytes(display.CharAt(x, 0) for x in range(8)) == b"Packaged"
print("python3: Dotrel from", Dotrel.__file__)
' || fail "python3 cannot use Dotrel"
    # The pytest plugin is registered whether or not pytest is there; the package does not pull it in.
    offscreen python3 -c '
from importlib.metadata import entry_points
names = [e.value for e in entry_points(group="pytest11")]
assert any(n.startswith("dotrel_pytest") for n in names), names
' || fail "the pytest plugin is not registered"
    if installed python3-pytest; then
        # Read whole first: grep -q would leave early, and pytest's last writes would fail.
        help=$(offscreen python3 -m pytest --help) || fail "pytest --help failed"
        grep -q dotrel <<<"$help" || fail "pytest does not load dotrel_pytest"
    else
        echo "python3-pytest is not installed: pytest itself not asked"
    fi
fi

if has dotrel-designer-plugin; then
    step "dotrel-designer-plugin"
    plugin=$(dpkg -L dotrel-designer-plugin | grep '/designer/.*\.so$')
    ! ldd "$plugin" | grep 'not found' || fail "the Designer plugin misses libraries"
    # PyQt6 is here for python3-dotrel: Qt's own loader checks the plugin's metadata and instance,
    # which Designer (designer-qt6, far larger) would do the same way.
    if installed python3-pyqt6; then
        offscreen python3 -c '
import sys
from PyQt6.QtCore import QPluginLoader
from PyQt6.QtWidgets import QApplication
app = QApplication([])
loader = QPluginLoader(sys.argv[1])
assert loader.load(), loader.errorString()
name = loader.instance().metaObject().className()
assert name == "TDotrelDesignerPlugins", name
print("Designer plugin loads:", sys.argv[1])
' "$plugin" || fail "the Designer plugin does not load"
    fi
fi

if has qml6-module-dotrel; then
    step "qml6-module-dotrel, with qml-qt6 as a user installs it"
    apt_install qml-qt6
    status=0
    offscreen timeout 60 /usr/lib/qt6/bin/qml hello.qml >qml.out 2>qml.err || status=$?
    cat qml.out qml.err
    ((status == 0)) || fail "qml exits with status $status"
    ! grep -q 'is not installed' qml.err || fail "a QML module is missing"
    grep -q 'first cell 72, Hello from QML' qml.out qml.err || fail "qml did not show the display"
fi

if has dotrel-tools; then
    step "man pages, with man-db as a user installs it"
    apt_install man-db
    for page in dotrel-lcd dotrel-render; do
        offscreen man -l "/usr/share/man/man1/$page.1.gz" >man.out 2>man.err || { cat man.err; fail "man $page"; }
        grep -q "$page" man.out || fail "man $page shows nothing of it"
        [[ ! -s man.err ]] || { cat man.err; fail "man $page warns"; }
    done
    echo "man pages render"
fi

if has libdotrel-dev; then
    step "examples/hello, with cmake, g++, make and pkg-config as a user installs them"
    apt_install cmake g++ make pkg-config
    offscreen cmake -S hello -B build-hello >hello.log 2>&1 && offscreen cmake --build build-hello >>hello.log 2>&1 ||
        { cat hello.log; fail "examples/hello does not build with CMake"; }
    output=$(offscreen build-hello/dotrel-hello --print) || fail "the example built with CMake does not run"
    echo "$output"
    grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built with CMake printed the wrong text"

    flags=$(offscreen pkg-config --cflags --libs dotrel) || fail "pkg-config does not know dotrel"
    echo "pkg-config: $flags"
    # shellcheck disable=SC2086 # the flags are words
    offscreen g++ -std=c++17 -fPIC hello/main.cpp -o hello-pc $flags || fail "examples/hello does not build with pkg-config"
    output=$(offscreen ./hello-pc --print) || fail "the example built with pkg-config does not run"
    grep -q '^|Hello, Dotrel!  |$' <<<"$output" || fail "the example built with pkg-config printed the wrong text"
    # Its clock for a moment, until timeout ends it (status 124): it starts and keeps running.
    status=0
    offscreen timeout 2 ./hello-pc || status=$?
    ((status == 124)) || fail "the example ends by itself with status $status"
fi

# What a later run may no longer download goes from the shared cache.
apt-get autoclean -q >/dev/null 2>&1 || true
echo "[$SECONDS s] all packages work in a clean Debian 12 root"
