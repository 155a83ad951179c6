#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing on Debian 12, builds into build/, then runs what was asked for:
#   ./setup.sh run    start the demo
#   ./setup.sh test   run the whole test suite
#   ./setup.sh bench  run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

# What the demo needs; the rest only the tests and the benchmarks.
run_packages=(
    git cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-wine
)
test_packages=(
    qt6-tools-dev qt6-tools-dev-tools designer-qt6
    qt6-declarative-dev qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
    qml6-module-qtquick-window qml6-module-qttest qml-qt6
    xvfb xauth xdotool xclip x11-utils imagemagick libx11-dev
    libbenchmark-dev clang libclang-rt-14-dev doxygen
    lcdproc lcdproc-extra-drivers lcd4linux python3
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    dpkg-dev debootstrap file reuse lintian help2man abigail-tools
    python3-dev python3-pyqt6 pyqt6-dev pyqt6-dev-tools python3-pyqtbuild sip-tools mypy
    python3-luma.lcd python3-pytest python3-pytest-xdist python3-pil
    qt6-httpserver-dev qt6-websockets-dev chromium curl
    libgif-dev libwebp-dev
    gcc-avr avr-libc libsimavr-dev libelf-dev
    umockdev libumockdev-dev i2c-tools python3-smbus2 python3-luma.oled iproute2
)

command=${1:-run}
packages=("${run_packages[@]}")
configure=(-DBUILD_TESTING=OFF)
if [[ $command != run ]]; then
    packages+=("${test_packages[@]}")
    # Named, not left to defaults: a first `run` records the parts it had no packages for as off.
    configure=(-DBUILD_TESTING=ON -DDOTREL_BUILD_DESIGNER_PLUGIN=ON -DDOTREL_BUILD_PYTHON=ON
               -DDOTREL_BUILD_AVR=ON)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# As many compile jobs as the machine has cores: Ninja's default of two more starves a small one.
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" ${DOTREL_CMAKE_ARGS:-}

case "$command" in
run)
    # Only what the demo needs, so that it comes up soon; test and bench build the rest.
    cmake --build build -j "$jobs" --target TDotrel_Demo
    if [[ -x build/demo/TDotrel_Demo ]]; then
        exec build/demo/TDotrel_Demo
    fi
    echo "The demo application is not built yet."
    ;;
test)
    cmake --build build -j "$jobs"
    cd build
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure
    ;;
bench)
    cmake --build build -j "$jobs"
    exec tools/run-benchmarks.sh
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
