#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the picture of the QML example (README.md, docs/qml.md), docs/qml-clock.png: the library
# installed from a build tree into a temporary prefix, examples/qml-clock built against it and run
# in a virtual X server, where it saves its own window.
#
#   tools/qml-clock-screenshot.sh [BUILD-DIR [OUTPUT.png]]     (defaults: build, docs/qml-clock.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
output=$(realpath -m "${2:-$root/docs/qml-clock.png}")
[[ -f $build/qml/Dotrel/qmldir ]] || { echo "qml-clock-screenshot: no QML module in $build; build first (./setup.sh test)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "qml-clock-screenshot: xvfb-run is missing (see setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples/qml-clock" -B "$work/qml-clock" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/qml-clock" >/dev/null
module=$(find "$work/prefix" -path '*/qt6/qml/Dotrel/qmldir' -print -quit)

mkdir -p "$(dirname "$output")"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
QML_IMPORT_PATH=$(dirname "$(dirname "$module")") \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$work/qml-clock/dotrel-qml-clock" --grab "$output" >/dev/null
echo "qml-clock-screenshot: wrote $output"
